#pragma once

// The undo history of one scene: committed groups, newest at the front, and
// how many of the front groups have been undone. The group at index
// position is the next to undo, the one at position - 1 the next to redo;
// 0 <= position <= groups.size() always holds. A group in a history is never
// empty.

#include "undo/UndoItem.h"

#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

namespace Undo {

using UndoGroup = std::vector<std::unique_ptr<UndoItem>>;

struct UndoHistory {
    std::deque<UndoGroup> groups;
    std::size_t position = 0;
};

} // namespace Undo
