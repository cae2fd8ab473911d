#pragma once

// The first pointer of a list for which a predicate holds.

#include <vector>

namespace System {

// Null when no pointer fits.
template <typename T, typename Predicate>
T* findItem(const std::vector<T*>& items, Predicate predicate)
{
    for (T* item : items)
        if (predicate(item))
            return item;
    return nullptr;
}

} // namespace System
