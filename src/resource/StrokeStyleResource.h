#pragma once

// Mix-in base of the classes that stroke with the shared stroke styles.

namespace Resource {

class StrokeStyleList;

class StrokeStyleResource {
protected:
    StrokeStyleResource();

public:
    StrokeStyleList* strokeStyleList;
};

} // namespace Resource
