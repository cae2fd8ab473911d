#pragma once

// Mix-in base of the classes that draw text: holds the text formats and the
// dialog fonts of the drawing-resource service that exists when the object is
// made (null when there is none).

namespace Resource {

class GdiFontList;
class TextFormatList;

class FontResource {
protected:
    FontResource();

public:
    TextFormatList* textFormatList;
    GdiFontList* gdiFontList;
};

} // namespace Resource
