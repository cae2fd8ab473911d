#pragma once

// Renumbers groups for one file or one copy: groups met while writing get
// the numbers 1, 2, 3, ... in the order they are first met, and numbers met
// while reading each get one new empty group. Numbers are local to one map,
// so groups read through two maps never join.

#include "edit/Object.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace Edit {

class GroupNumberMap {
public:
    // The number of group, given on first sight from 1 upwards.
    std::int32_t getNumber(const Group* group);
    // The group of number, made empty on first sight.
    const std::shared_ptr<Group>& getGroup(std::int32_t number);

private:
    std::unordered_map<const Group*, std::int32_t> numberOfGroup_;
    std::unordered_map<std::int32_t, std::shared_ptr<Group>> groupOfNumber_;
    std::int32_t nextNumber_ = 1;
};

} // namespace Edit
