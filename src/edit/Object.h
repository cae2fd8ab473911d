#pragma once

// One object of a scene's timeline. So far it carries what the render
// context and the effects read: the frame span, the section boundaries, the
// layer, the scene that holds it and the effect chain. Groups and flags join
// it as the editing model grows.

#include <cstdint>
#include <memory>
#include <vector>

namespace Effect {
class EffectBase;
}

namespace Edit {

class Scene;

class Object {
public:
    // Frames, both inclusive: the object shows from start to end.
    std::int32_t start = 0;
    std::int32_t end = 0;
    // Ascending boundaries between sections, each an offset from start. B
    // boundaries give B + 1 sections and B + 2 section points.
    std::vector<std::int32_t> sectionOffsets;
    // Layer counted from 0; -1 marks a deleted object.
    std::int32_t layerIndex = 0;
    // The scene holding the object; null while it is detached.
    Scene* scene = nullptr;
    // The effect chain: an input first, its output second, then the filters;
    // a control object holds its one control, a filter object filters only.
    std::vector<std::shared_ptr<Effect::EffectBase>> effects;

    std::int32_t getSectionCount() const { return static_cast<std::int32_t>(sectionOffsets.size()) + 1; }
};

} // namespace Edit
