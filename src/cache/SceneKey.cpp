/*
 * Turns a scene source key into the scene it names in the open project. The key's number is parsed
 * first, and 0 stands for every unusable key, so the edit service is asked only for a nonzero
 * identifier.
 */
#include "cache/SceneKey.h"

#include "edit/EditService.h"

#include <cstdint>
#include <limits>

namespace Cache {

namespace {

// The identifier after the key's first character; 0 when there is none or it
// does not fit in 32 bits.
std::int32_t sceneIdOfKey(std::wstring_view key)
{
    if (key.empty())
        return 0;
    std::wstring_view digits = key.substr(1);
    bool negative = false;
    if (!digits.empty() && (digits.front() == L'-' || digits.front() == L'+')) {
        negative = digits.front() == L'-';
        digits.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (const wchar_t ch : digits) {
        if (ch < L'0' || ch > L'9')
            break;
        value = value * 10 + (ch - L'0');
        // The bound is one above the 32-bit maximum so that "*-2147483648" still parses; leaving
        // here also keeps value from overflowing on long digit runs.
        if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1)
            return 0;
    }
    if (negative)
        value = -value;
    // Catches the one value the loop lets through too far: 2147483648 without a minus sign.
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

Edit::Scene* findSceneByKey(std::wstring_view key)
{
    const std::int32_t id = sceneIdOfKey(key);
    if (id == 0)
        return nullptr;
    Edit::EditService* service = Edit::EditService::current();
    if (service == nullptr)
        return nullptr;
    return service->getProject().getScene(id).get();
}

} // namespace Cache
