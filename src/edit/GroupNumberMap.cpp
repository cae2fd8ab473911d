/*
 * Pairs groups with numbers through two independent tables, filled on first lookup.
 */
#include "edit/GroupNumberMap.h"

namespace Edit {

std::int32_t GroupNumberMap::getNumber(const Group* group)
{
    const auto [at, added] = numberOfGroup_.try_emplace(group, nextNumber_);
    // Advances only after a real insertion, so the numbers have no gaps.
    if (added)
        ++nextNumber_;
    return at->second;
}

const std::shared_ptr<Group>& GroupNumberMap::getGroup(std::int32_t number)
{
    auto& group = groupOfNumber_[number];
    if (!group)
        group = std::make_shared<Group>();
    return group;
}

} // namespace Edit
