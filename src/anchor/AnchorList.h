#pragma once

// The handles drawn on the preview for the newest edit-preview frame. The
// video render worker clears the list at the start of every frame; effects
// append items while kind-1 frames render. So far an item carries its type,
// flags, object and id; the handle kinds and their payloads follow with the
// anchors.

#include <cstdint>
#include <memory>
#include <vector>

namespace Edit {
class Object;
}

namespace Anchor {

struct AnchorItem {
    std::int32_t type = 0;
    std::uint32_t flags = 0;
    std::shared_ptr<Edit::Object> object;
    std::int32_t id = 0;
};

class AnchorList {
public:
    void clear() { items.clear(); }
    bool empty() const { return items.empty(); }
    std::size_t size() const { return items.size(); }

    std::vector<AnchorItem> items;
};

} // namespace Anchor
