// Fuzzes the text decoders: the input is taken as UTF-8 and as code page 932
// text. Each decoder gives at most one character per input byte and only
// Unicode scalar values; well-formed UTF-8 survives the way to wide text and
// back unchanged, and wide text survives the way through UTF-16.

#include "system/StringHelper.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

bool allScalarValues(const std::wstring& text)
{
    for (const wchar_t c : text) {
        const auto code = static_cast<std::uint32_t>(c);
        if (code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

void checkWide(const std::wstring& wide, std::size_t inputSize)
{
    if (wide.size() > inputSize || !allScalarValues(wide))
        std::abort();
    if (System::fromUtf16String(System::toUtf16String(wide)) != wide)
        std::abort();
    // Wide text made of scalar values always gives well-formed UTF-8.
    const std::string utf8 = System::toUtf8String(wide);
    if (!System::isValidUtf8(utf8) || System::toWideString(utf8) != wide)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const std::wstring fromUtf8 = System::toWideString(bytes);
    checkWide(fromUtf8, size);
    if (System::isValidUtf8(bytes) && System::toUtf8String(fromUtf8) != bytes)
        std::abort();

    checkWide(System::fromLegacyString(bytes), size);

    // Shortening keeps a prefix of at most that many characters, cut on a
    // character boundary of well-formed text.
    std::string shortened(bytes);
    const std::size_t maxChars = size > 0 ? data[0] % 16 : 0;
    System::truncateUtf8(shortened, maxChars);
    if (shortened.size() > bytes.size() || bytes.substr(0, shortened.size()) != shortened)
        std::abort();
    if (System::isValidUtf8(bytes) &&
        (!System::isValidUtf8(shortened) || System::toWideString(shortened).size() > maxChars))
        std::abort();
    return 0;
}
