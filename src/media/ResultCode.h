#pragma once

#include <cstdint>

namespace Media {

// Result codes of the exceptions the media services make from platform
// failures; the texts and logs show them as HRESULTs.
inline constexpr std::int32_t resultFail = static_cast<std::int32_t>(0x80004005);            // E_FAIL
inline constexpr std::int32_t resultInvalidArgument = static_cast<std::int32_t>(0x80070057); // E_INVALIDARG
inline constexpr std::int32_t resultOutOfMemory = static_cast<std::int32_t>(0x8007000E);     // E_OUTOFMEMORY
inline constexpr std::int32_t resultUnsupported = static_cast<std::int32_t>(0x887A0004);     // DXGI_ERROR_UNSUPPORTED

} // namespace Media
