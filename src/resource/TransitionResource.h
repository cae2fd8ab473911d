#pragma once

// Mix-in base of the classes that draw transition wipes.

namespace Resource {

class TransitionList;

class TransitionResource {
protected:
    TransitionResource();

public:
    TransitionList* transitionList;
};

} // namespace Resource
