#pragma once

// Mix-in base of the classes that draw figures: the figure list and the
// built-in figure outlines.

namespace Resource {

class FigureList;
class FigurePathList;

class FigureResource {
protected:
    FigureResource();

public:
    FigureList* figureList;
    FigurePathList* figurePathList;
};

} // namespace Resource
