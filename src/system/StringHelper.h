#pragma once

// Text helpers used across the whole program: UTF-8 / wide / UTF-16
// conversion, in-place editing, lists, printf-style wide formatting, the time
// texts of the status footer and export progress, number-text tidying and
// brace-variable expansion.
//
// Wide text is std::wstring, one UTF-32 code point per unit on Linux. Files
// and narrow APIs use UTF-8 std::string. UTF-16 is produced only where a value
// is counted or stored in UTF-16 code units.

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {
class LocaleCollator;
}

namespace System {

// ---- Conversion -----------------------------------------------------------
// The decoders are strict: every maximal ill-formed subsequence (a stray
// continuation byte, a truncated sequence, an overlong form, an encoded
// surrogate, a value above U+10FFFF) becomes one U+FFFD. They never fail.

// UTF-8 C string -> wide. A null or empty input, or one that converts to
// nothing, clears out. Conversion stops at the first zero byte.
void toWideString(const char* utf8, std::wstring& out);
// UTF-8 -> wide; embedded zero bytes are converted like any other character.
std::wstring toWideString(std::string_view utf8);

// Wide C string -> UTF-8. Units that are not Unicode scalar values
// (surrogates, negative values, values above U+10FFFF) become U+FFFD.
void toUtf8String(const wchar_t* wide, std::string& out);
std::string toUtf8String(std::wstring_view wide);

// Wide <-> UTF-16 for the spots where UTF-16 code units matter. Characters
// above U+FFFF become surrogate pairs; a lone surrogate on either side
// becomes U+FFFD.
std::u16string toUtf16String(std::wstring_view wide);
std::wstring fromUtf16String(std::u16string_view utf16);

// Whether bytes are well-formed UTF-8 (no ill-formed subsequence at all).
bool isValidUtf8(std::string_view bytes);

// Legacy ("ANSI") text in code page 932 -> wide. A malformed or truncated
// sequence becomes U+FFFD and decoding goes on behind its first byte.
std::wstring fromLegacyString(std::string_view bytes);

// Shortens UTF-8 text to at most maxChars characters (code points, not
// bytes); the cut always falls between two characters.
void truncateUtf8(std::string& text, std::size_t maxChars);

// ---- In-place editing -------------------------------------------------------

// Replaces every occurrence of from by to, left to right. The search resumes
// behind the inserted text, so "a" -> "aa" on "aa" gives "aaaa". An empty from
// changes nothing.
void replaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to);

// Removes leading and trailing U+0020 only (tabs and line breaks stay). A text
// of spaces only becomes empty.
void trim(std::wstring& text);

// ---- Lists ----------------------------------------------------------------
// Every separator ends a piece; empty pieces stay and the piece after the last
// separator is always added (an empty text gives one empty piece). Pieces are
// not trimmed.

std::vector<std::string> splitList(std::string_view text); // separator ','
std::vector<std::string> split(std::string_view text, char separator);
std::vector<std::wstring> splitW(std::wstring_view text, wchar_t separator);

// Joins with the separator between neighbours only; an empty list gives "".
std::wstring join(const std::vector<std::wstring>& list, wchar_t separator);

// ---- Collation --------------------------------------------------------------

// Compares two names as the user's locale sorts them for people: digits as
// numbers, and letter case, kana type, full/half width and symbols ignored.
// −1, 0 or 1 as left sorts before, with or after right; a comparison that
// fails counts as equal (0). Make one collator per sort.
int compareStringDefaultLocale(const Platform::LocaleCollator& collator, std::wstring_view left,
                               std::wstring_view right);

// ---- Formatting -------------------------------------------------------------

// Longest result of format/formatV; longer output is cut silently.
inline constexpr std::size_t kFormatMaxChars = 1023;

// printf-style into a wide string, at most 1023 characters. Wide arguments
// take %ls; a narrow %s argument is decoded through the C library's LC_CTYPE,
// so pass text as wide where it may hold non-ASCII characters.
std::wstring format(const wchar_t* fmt, ...);
std::wstring formatV(const wchar_t* fmt, std::va_list args);

// "[-]HH:MM:SS.CC" and "[-]HH:MM:SS". Every field is truncated toward zero from
// the magnitude and the sign comes from the value (-0.004 gives
// "-00:00:00.00", -0.0 gives no sign). Hours are not limited to two digits;
// the result is cut at 15 characters.
std::wstring formatTimeCode(double seconds);
std::wstring formatTimeSeconds(double seconds);

// On a number text holding '.', removes trailing '0's and then a trailing
// '.': "1.500" -> "1.5", "2.000" -> "2", ".000" -> "". Texts without '.'
// stay. An exponent ("1.500e+10") is kept and only its mantissa is tidied.
void trimNumberZeros(std::string& text);

// ---- Variables ----------------------------------------------------------------

using BraceVariableCallback = std::function<std::wstring(const std::wstring& name)>;

// Replaces each "{name}" (shortest non-empty name without a line break) by
// callback(name). The matches are found in a copy of the original text, and
// each result replaces every occurrence of its match in the text, so a result
// holding braces is not expanded again. An empty callback throws
// std::bad_function_call at the first variable.
void expandBraceVariables(std::wstring& text, BraceVariableCallback callback);

} // namespace System
