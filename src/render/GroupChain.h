#pragma once

// The walk shared by the video and audio group chains: the group object that
// covers an object, then the groups enclosing it in turn, each appended to
// the chain when it carries filters. The two differ only in which control
// makes a group and which objects count as enclosing one.

#include "edit/Object.h"
#include "edit/Scene.h"
#include "render/RenderObject.h"

#include <cstdint>
#include <memory>

namespace Render {

// controlOf(object) gives the object's group control or null;
// isEnclosing(scene, object, layer) whether object on layer still encloses.
template <typename ControlOf, typename IsEnclosing>
void collectGroupChainOf(std::shared_ptr<ObjectChain>& chain, const std::shared_ptr<Edit::Object>& group,
                         const Edit::Scene* scene, std::int32_t frame, ControlOf controlOf, IsEnclosing isEnclosing)
{
    if (!group)
        return;
    if (!chain)
        chain = std::make_shared<ObjectChain>();
    if (group->effects.size() > 1)
        chain->push_back(group);
    const auto* control = controlOf(group.get());
    if (!control || !scene)
        return;
    std::int32_t layer = control->enclosingGroupLayer;
    while (layer != -1) {
        const auto& found = scene->getObjectAt(layer, frame);
        if (!found || !isEnclosing(*scene, *found, layer))
            break;
        if (found->effects.size() > 1)
            chain->push_back(found);
        const auto* enclosing = controlOf(found.get());
        if (!enclosing)
            break;
        // Only groups above the found one: a stored layer at or below it
        // would walk in circles.
        const std::int32_t next = enclosing->enclosingGroupLayer;
        if (next >= found->layerIndex)
            break;
        layer = next;
    }
}

} // namespace Render
