#include "system/StringHelper.h"

#include "platform/LocaleCollator.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <exception>
#include <limits>
#include <regex>

#include <iconv.h>

namespace System {

namespace {

constexpr char32_t kReplacementChar = 0xFFFD;

bool isScalarValue(std::int64_t cp)
{
    return cp >= 0 && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

// Decodes UTF-8 following the Unicode "maximal subpart" rule: the longest
// prefix of a well-formed sequence that is present is replaced by one U+FFFD,
// and decoding resumes at the first byte that does not belong to it. The
// ranges of the second byte exclude overlongs (E0, F0), surrogates (ED) and
// values above U+10FFFF (F4). Returns whether the input was well-formed.
bool decodeUtf8(const unsigned char* s, std::size_t n, std::wstring& out)
{
    bool valid = true;
    out.clear();
    out.reserve(n);
    std::size_t i = 0;
    while (i < n) {
        const unsigned char lead = s[i];
        if (lead < 0x80) {
            out.push_back(static_cast<wchar_t>(lead));
            ++i;
            continue;
        }
        int trailCount = 0;
        unsigned char secondLow = 0x80;
        unsigned char secondHigh = 0xBF;
        char32_t cp = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            trailCount = 1;
            cp = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            trailCount = 2;
            cp = lead & 0x0F;
            if (lead == 0xE0)
                secondLow = 0xA0;
            if (lead == 0xED)
                secondHigh = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            trailCount = 3;
            cp = lead & 0x07;
            if (lead == 0xF0)
                secondLow = 0x90;
            if (lead == 0xF4)
                secondHigh = 0x8F;
        } else {
            // 80..C1 and F5..FF never start a sequence.
            out.push_back(static_cast<wchar_t>(kReplacementChar));
            valid = false;
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        bool wellFormed = true;
        for (int k = 0; k < trailCount; ++k, ++j) {
            const unsigned char low = (k == 0) ? secondLow : 0x80;
            const unsigned char high = (k == 0) ? secondHigh : 0xBF;
            if (j >= n || s[j] < low || s[j] > high) {
                wellFormed = false;
                break;
            }
            cp = (cp << 6) | (s[j] & 0x3F);
        }
        out.push_back(static_cast<wchar_t>(wellFormed ? cp : kReplacementChar));
        valid = valid && wellFormed;
        i = j;
    }
    return valid;
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void encodeUtf8(const wchar_t* s, std::size_t n, std::string& out)
{
    out.clear();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto cp = static_cast<std::int64_t>(s[i]);
        appendUtf8(out, isScalarValue(cp) ? static_cast<char32_t>(cp) : kReplacementChar);
    }
}

// Splits at every separator; the piece after the last separator is always
// added, so n separators give n + 1 pieces.
template <typename Char>
std::vector<std::basic_string<Char>> splitAt(std::basic_string_view<Char> text, Char separator)
{
    std::vector<std::basic_string<Char>> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(separator, start);
        if (end == std::basic_string_view<Char>::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// Time fields from the magnitude of a value, each truncated toward zero. The
// magnitude is clamped to the 32-bit whole-second range (and NaN taken as 0)
// so that a wild value cannot overflow the integer conversion.
struct TimeFields {
    bool negative;
    std::int64_t hours;
    std::int64_t minutes;
    std::int64_t seconds;
    std::int64_t hundredths;
};

TimeFields splitTime(double value)
{
    TimeFields f{};
    f.negative = value < 0.0;
    double magnitude = std::fabs(value);
    if (std::isnan(magnitude))
        magnitude = 0.0;
    magnitude = std::min(magnitude, static_cast<double>(std::numeric_limits<std::int32_t>::max()));
    const auto whole = static_cast<std::int64_t>(magnitude);
    // The product is truncated as is: 0.29 * 100 is just below 29 and gives 28.
    const auto centi = static_cast<std::int64_t>(magnitude * 100.0);
    f.hours = whole / 3600;
    f.minutes = (whole - f.hours * 3600) / 60;
    f.seconds = whole % 60;
    f.hundredths = centi % 100;
    return f;
}

constexpr std::size_t kTimeTextMaxChars = 15;

const std::wregex& braceVariablePattern()
{
    // Shared by every caller; only read after it is built.
    static const std::wregex pattern(L"\\{(.+?)\\}", std::regex_constants::ECMAScript);
    return pattern;
}

} // namespace

void toWideString(const char* utf8, std::wstring& out)
{
    if (utf8 == nullptr) {
        out.clear();
        return;
    }
    decodeUtf8(reinterpret_cast<const unsigned char*>(utf8), std::strlen(utf8), out);
}

std::wstring toWideString(std::string_view utf8)
{
    std::wstring out;
    decodeUtf8(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), out);
    return out;
}

void toUtf8String(const wchar_t* wide, std::string& out)
{
    if (wide == nullptr) {
        out.clear();
        return;
    }
    encodeUtf8(wide, std::wcslen(wide), out);
}

std::string toUtf8String(std::wstring_view wide)
{
    std::string out;
    encodeUtf8(wide.data(), wide.size(), out);
    return out;
}

std::u16string toUtf16String(std::wstring_view wide)
{
    std::u16string out;
    out.reserve(wide.size());
    for (const wchar_t ch : wide) {
        const auto cp = static_cast<std::int64_t>(ch);
        if (!isScalarValue(cp)) {
            out.push_back(static_cast<char16_t>(kReplacementChar));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char16_t>(cp));
        } else {
            const auto v = static_cast<std::uint32_t>(cp - 0x10000);
            out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        }
    }
    return out;
}

std::wstring fromUtf16String(std::u16string_view utf16)
{
    std::wstring out;
    out.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char16_t unit = utf16[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            const char32_t cp = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) +
                                (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
            out.push_back(static_cast<wchar_t>(cp));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            out.push_back(static_cast<wchar_t>(kReplacementChar));
        } else {
            out.push_back(static_cast<wchar_t>(unit));
        }
    }
    return out;
}

void truncateUtf8(std::string& text, std::size_t maxChars)
{
    // No text of at most maxChars bytes holds more than maxChars characters.
    if (text.size() <= maxChars)
        return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t pos = 0;
    for (std::size_t chars = 0; pos < size; ++chars) {
        if (chars == maxChars) {
            text.resize(pos);
            return;
        }
        // One character: a lead byte and the continuation bytes it announces.
        // A stray continuation byte counts as a character of its own, as the
        // decoder turns it into one U+FFFD.
        const unsigned char lead = bytes[pos];
        const std::size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::size_t next = pos + 1;
        while (next < size && next < pos + length && (bytes[next] & 0xC0) == 0x80)
            ++next;
        pos = next;
    }
}

void replaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to)
{
    if (from.empty())
        return;
    std::size_t pos = 0;
    while ((pos = text.find(from, pos)) != std::wstring::npos) {
        text.replace(pos, from.size(), to);
        pos += to.size();
    }
}

void trim(std::wstring& text)
{
    const std::size_t first = text.find_first_not_of(L' ');
    if (first == std::wstring::npos) {
        text.clear();
        return;
    }
    const std::size_t last = text.find_last_not_of(L' ');
    text.erase(last + 1);
    text.erase(0, first);
}

std::vector<std::string> splitList(std::string_view text)
{
    return splitAt<char>(text, ',');
}

std::vector<std::string> split(std::string_view text, char separator)
{
    return splitAt<char>(text, separator);
}

std::vector<std::wstring> splitW(std::wstring_view text, wchar_t separator)
{
    return splitAt<wchar_t>(text, separator);
}

std::wstring join(const std::vector<std::wstring>& list, wchar_t separator)
{
    std::wstring out;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (i > 0)
            out.push_back(separator);
        out += list[i];
    }
    return out;
}

std::wstring format(const wchar_t* fmt, ...)
{
    std::va_list args;
    va_start(args, fmt);
    std::wstring out = formatV(fmt, args);
    va_end(args);
    return out;
}

std::wstring formatV(const wchar_t* fmt, std::va_list args)
{
    if (fmt == nullptr)
        return {};
    std::va_list retry;
    va_copy(retry, args);

    wchar_t buffer[kFormatMaxChars + 1];
    const int written = std::vswprintf(buffer, kFormatMaxChars + 1, fmt, args);
    if (written >= 0) {
        va_end(retry);
        return std::wstring(buffer, static_cast<std::size_t>(written));
    }

    // vswprintf gives -1 both when the output does not fit and on an encoding
    // error, and leaves the buffer unterminated. Format again into a growing
    // memory stream and keep the first 1023 characters of whatever came out.
    std::wstring out;
    wchar_t* streamBuffer = nullptr;
    std::size_t streamSize = 0;
    if (FILE* stream = open_wmemstream(&streamBuffer, &streamSize)) {
        std::vfwprintf(stream, fmt, retry);
        std::fclose(stream);
        out.assign(streamBuffer, std::min(streamSize, kFormatMaxChars));
    }
    std::free(streamBuffer);
    va_end(retry);
    return out;
}

std::wstring formatTimeCode(double seconds)
{
    const TimeFields f = splitTime(seconds);
    std::wstring text = fmt::format(L"{}{:02d}:{:02d}:{:02d}.{:02d}", f.negative ? L"-" : L"", f.hours, f.minutes,
                                    f.seconds, f.hundredths);
    if (text.size() > kTimeTextMaxChars)
        text.resize(kTimeTextMaxChars);
    return text;
}

std::wstring formatTimeSeconds(double seconds)
{
    const TimeFields f = splitTime(seconds);
    std::wstring text = fmt::format(L"{}{:02d}:{:02d}:{:02d}", f.negative ? L"-" : L"", f.hours, f.minutes, f.seconds);
    if (text.size() > kTimeTextMaxChars)
        text.resize(kTimeTextMaxChars);
    return text;
}

void trimNumberZeros(std::string& text)
{
    const std::size_t dot = text.find('.');
    if (dot == std::string::npos)
        return;
    const std::size_t exponentAt = text.find_first_of("eE", dot);
    std::string exponent;
    if (exponentAt != std::string::npos) {
        exponent = text.substr(exponentAt);
        text.erase(exponentAt);
    }
    const std::size_t lastKept = text.find_last_not_of('0');
    text.erase(lastKept == std::string::npos ? 0 : lastKept + 1);
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    text += exponent;
}

void expandBraceVariables(std::wstring& text, BraceVariableCallback callback)
{
    // Matches are searched in a copy; replacements go into the text itself.
    const std::wstring source = text;
    const std::wregex& pattern = braceVariablePattern();
    for (std::wsregex_iterator it(source.begin(), source.end(), pattern), end; it != end; ++it) {
        const std::wstring value = callback((*it)[1].str());
        replaceAll(text, (*it)[0].str(), value);
    }
}

bool isValidUtf8(std::string_view bytes)
{
    std::wstring ignored;
    return decodeUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), ignored);
}

std::wstring fromLegacyString(std::string_view bytes)
{
    std::wstring out;
    if (bytes.empty())
        return out;
    // One converter per call: iconv descriptors carry state and are not shared
    // between threads.
    iconv_t converter = ::iconv_open("UTF-32LE", "CP932");
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        // Without the legacy table, keep ASCII and mark everything else.
        for (unsigned char c : bytes)
            out.push_back(c < 0x80 ? static_cast<wchar_t>(c) : kReplacementChar);
        return out;
    }
    out.reserve(bytes.size());
    auto* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char32_t buffer[256];
        auto* outPtr = reinterpret_cast<char*>(buffer);
        std::size_t outLeft = sizeof(buffer);
        const std::size_t result = ::iconv(converter, &in, &inLeft, &outPtr, &outLeft);
        const std::size_t produced = (sizeof(buffer) - outLeft) / sizeof(char32_t);
        for (std::size_t k = 0; k < produced; ++k)
            out.push_back(static_cast<wchar_t>(buffer[k]));
        if (result != static_cast<std::size_t>(-1))
            break;
        if (errno == E2BIG)
            continue;
        // A malformed or truncated sequence: one replacement character for its
        // lead byte, then go on behind it.
        out.push_back(static_cast<wchar_t>(kReplacementChar));
        ++in;
        --inLeft;
        ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    ::iconv_close(converter);
    return out;
}

// ---- Collation

int compareStringDefaultLocale(const Platform::LocaleCollator& collator, std::wstring_view left,
                               std::wstring_view right)
{
    try {
        const int result = collator.compare(left, right);
        return (result > 0) - (result < 0);
    } catch (const std::exception&) {
        // A failed comparison counts as equal, so a sort still ends.
        return 0;
    }
}

} // namespace System
