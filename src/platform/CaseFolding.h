#pragma once

namespace Platform {

// The simple case folding of one Unicode code point (one code point to one,
// as the Unicode case-folding table gives it): "A" -> "a", "É" -> "é",
// "Σ" and "ς" -> "σ", "ſ" -> "s". It depends on no locale, so names compare
// the same under every LC_CTYPE. Values that are no code point come back
// unchanged.
char32_t foldCase(char32_t codePoint);

} // namespace Platform
