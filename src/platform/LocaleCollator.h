#pragma once

#include <memory>
#include <string_view>

namespace Platform {

// Compares text the way the system's locale sorts names for people: digits
// as numbers ("2" before "10"), and letter case, symbols and punctuation,
// full/half width and hiragana/katakana ignored. One collator is used by one
// thread at a time; make one per sort.
class LocaleCollator {
public:
    // numericOrder: digit runs compare by their value ("x9" before "x10");
    // off, digit by digit ("x10" before "x9").
    explicit LocaleCollator(bool numericOrder = true);
    ~LocaleCollator();
    LocaleCollator(const LocaleCollator&) = delete;
    LocaleCollator& operator=(const LocaleCollator&) = delete;

    // Negative, zero or positive as left sorts before, with or after right.
    int compare(std::wstring_view left, std::wstring_view right) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace Platform
