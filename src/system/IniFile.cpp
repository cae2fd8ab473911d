#include "system/IniFile.h"

#include "system/Exception.h"
#include "system/FileName.h"
#include "system/LastError.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>

namespace System {

namespace {

// The shared empty section and value: what lookups of missing entries see.
const std::string emptySectionName;
const IniFile::KeyTable emptyKeyTable;
const IniFile::VALUE emptyValue;

std::string narrow(const std::wstring& path)
{
    return toUtf8String(path);
}

// White space as the C library's conversions skip it.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips white space and one sign; returns whether the sign was '-'.
bool skipSpaceAndSign(std::string_view& text)
{
    std::size_t pos = 0;
    while (pos < text.size() && isSpace(text[pos]))
        ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        negative = text[pos] == '-';
        ++pos;
    }
    text.remove_prefix(pos);
    return negative;
}

bool startsWithSign(std::string_view text)
{
    return !text.empty() && (text.front() == '+' || text.front() == '-');
}

template <typename T>
bool parseFloating(std::string_view text, T& value)
{
    const bool negative = skipSpaceAndSign(text);
    // One sign only: from_chars would take a second '-' as its own ("--5").
    if (text.empty() || startsWithSign(text))
        return false;
    T result{};
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        // "0x" without hexadecimal digits (a sign is none) reads as the number
        // 0, as the C library's conversion does.
        if (!startsWithSign(text.substr(2))) {
            auto [ptr, ec] = std::from_chars(begin + 2, end, result, std::chars_format::hex);
            if (ec == std::errc::result_out_of_range)
                return false;
            if (ec != std::errc())
                result = 0;
        }
    } else {
        auto [ptr, ec] = std::from_chars(begin, end, result, std::chars_format::general);
        if (ec != std::errc())
            return false;
    }
    value = negative ? -result : result;
    return true;
}

// One pair of colour digits, read like the standard base-16 conversion.
bool readHexPair(std::string_view pair, int& value)
{
    char buffer[3] = {pair[0], pair[1], '\0'};
    char* end = nullptr;
    long result = std::strtol(buffer, &end, 16);
    if (end == buffer)
        return false;
    value = static_cast<int>(result);
    return true;
}

bool parseColour(std::string_view text, float* out)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return false;
    const std::size_t last = text.find_last_not_of(' ');
    std::string_view hex = text.substr(first, last - first + 1);
    if (hex.size() != 6 && hex.size() != 8)
        return false;
    int channels[4] = {0, 0, 0, 255};
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
        if (!readHexPair(hex.substr(i * 2, 2), channels[i]))
            return false;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<float>(channels[i]) / 255.0f;
    if (hex.size() == 6)
        out[3] = 1.0f;
    return true;
}

[[noreturn]] void throwValueError(const IniFile::VALUE& value, const char* place, const char* message)
{
    const std::wstring note = value.getErrorNote(0);
    throw makeExceptionFormat(place, message, L"%ls", note.c_str());
}

bool isSectionHeader(std::string_view line)
{
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

} // namespace

// ---- VALUE -------------------------------------------------------------------

bool IniFile::VALUE::parseInt(std::string_view text, int32_t& value)
{
    const bool negative = skipSpaceAndSign(text);
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0)
        return false;
    // Magnitude in 64 bits; more than 10 digits (after leading zeros) is out of range anyway.
    std::string_view number = text.substr(0, digits);
    const std::size_t nonZero = number.find_first_not_of('0');
    if (nonZero == std::string_view::npos) {
        value = 0;
        return true;
    }
    number.remove_prefix(nonZero);
    if (number.size() > 10)
        return false;
    int64_t magnitude = 0;
    for (char c : number)
        magnitude = magnitude * 10 + (c - '0');
    const int64_t result = negative ? -magnitude : magnitude;
    if (result < std::numeric_limits<int32_t>::min() || result > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(result);
    return true;
}

bool IniFile::VALUE::parseRGBA(std::string_view text, float* out)
{
    float rgba[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!parseColour(text, rgba))
        return false;
    for (int i = 0; i < 4; ++i)
        out[i] = rgba[i];
    return true;
}

bool IniFile::VALUE::parseFloat(std::string_view text, float& value)
{
    return parseFloating(text, value);
}

bool IniFile::VALUE::parseDouble(std::string_view text, double& value)
{
    return parseFloating(text, value);
}

int32_t IniFile::VALUE::toInt() const
{
    int32_t value = 0;
    if (text.empty() || !parseInt(text, value)) {
        throwValueError(*this, "System::IniFile::VALUE::toInt", "ini file parameter invalid format(int) or undefined.");
    }
    return value;
}

int32_t IniFile::VALUE::toIntDefault(int32_t defaultValue) const
{
    if (text.empty())
        return defaultValue;
    int32_t value = 0;
    if (!parseInt(text, value)) {
        throwValueError(*this, "System::IniFile::VALUE::toInt", "ini file parameter invalid format(int).");
    }
    return value;
}

float IniFile::VALUE::toFloat() const
{
    float value = 0.0f;
    if (text.empty() || !parseFloat(text, value)) {
        throwValueError(*this, "System::IniFile::VALUE::toFloat",
                        "ini file parameter invalid format(float) or undefined.");
    }
    return value;
}

float IniFile::VALUE::toFloatDefault(float defaultValue) const
{
    if (text.empty())
        return defaultValue;
    float value = 0.0f;
    if (!parseFloat(text, value)) {
        throwValueError(*this, "System::IniFile::VALUE::toFloat", "ini file parameter invalid format(float).");
    }
    return value;
}

double IniFile::VALUE::toDouble() const
{
    double value = 0.0;
    if (text.empty() || !parseDouble(text, value)) {
        throwValueError(*this, "System::IniFile::VALUE::toDouble",
                        "ini file parameter invalid format(double) or undefined.");
    }
    return value;
}

std::wstring IniFile::VALUE::toString() const
{
    if (text.empty()) {
        throwValueError(*this, "System::IniFile::VALUE::toString",
                        "ini file parameter invalid format(UTF8) or undefined.");
    }
    // The conversion itself cannot fail: malformed bytes become U+FFFD.
    return toWideString(std::string_view(text));
}

std::wstring IniFile::VALUE::toStringDefault(const wchar_t* defaultValue) const
{
    if (text.empty())
        return defaultValue ? std::wstring(defaultValue) : std::wstring();
    return toWideString(std::string_view(text));
}

void IniFile::VALUE::toRGBA(float* out) const
{
    for (int i = 0; i < 4; ++i)
        out[i] = 0.0f;
    if (!parseColour(text, out)) {
        for (int i = 0; i < 4; ++i)
            out[i] = 0.0f;
        throwValueError(*this, "System::IniFile::VALUE::toRGBA",
                        "ini file parameter invalid format(RGB) or undefined.");
    }
}

std::vector<IniFile::VALUE> IniFile::VALUE::split(const char* separators) const
{
    std::vector<VALUE> pieces;
    const std::string_view set = separators ? separators : "";
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find_first_of(set, start);
        VALUE piece(text.substr(start, end == std::string::npos ? std::string::npos : end - start), owner, this, line);
        piece.source = source;
        pieces.push_back(std::move(piece));
        if (end == std::string::npos || set.empty())
            break;
        start = end + 1;
    }
    return pieces;
}

std::wstring IniFile::VALUE::getErrorNote(int32_t lineArgument) const
{
    if (owner == nullptr)
        return {};
    try {
        std::wstring note;
        const std::wstring& path = source ? *source : owner->path_;
        if (!path.empty()) {
            note = L"file=" + path;
            if (lineArgument != 0 || line != 0) {
                note += format(L"(line %d)", lineArgument != 0 ? lineArgument : line);
            }
        }
        const VALUE* wanted = parent ? parent : this;
        for (const auto& [sectionName, keys] : owner->sections_) {
            for (const auto& [key, value] : keys) {
                if (&value != wanted)
                    continue;
                note += L" section=" + toWideString(std::string_view(sectionName)) + L" key=" +
                        toWideString(std::string_view(key));
                return note;
            }
        }
        return note;
    } catch (const std::exception&) {
        return {};
    }
}

// ---- SectionRef ----------------------------------------------------------------

const IniFile::VALUE& IniFile::SectionRef::getValue(const std::string& key) const
{
    auto found = keys_->find(key);
    if (found == keys_->end()) {
        const std::wstring note = getKeyInfo(key);
        throw makeExceptionFormat("System::IniFile::SectionRef::getValue", "ini file parameter undefined.", L"%ls",
                                  note.c_str());
    }
    return found->second;
}

const IniFile::VALUE& IniFile::SectionRef::findValue(const std::string& key) const
{
    auto found = keys_->find(key);
    return found == keys_->end() ? emptyValue : found->second;
}

std::wstring IniFile::SectionRef::getKeyInfo(const std::string& key) const
{
    return L" section=" + toWideString(std::string_view(*name_)) + L" key=" + toWideString(std::string_view(key));
}

bool IniFile::SectionRef::exists() const
{
    return keys_ != &emptyKeyTable;
}

// ---- Save ------------------------------------------------------------------------

namespace {

// Distinguishes temporary files of writers running at the same time.
std::atomic<unsigned> temporaryCounter{0};

} // namespace

IniFile::Save::Save(const std::wstring& path) : path_(path), uncaughtAtStart_(std::uncaught_exceptions())
{
    target_ = narrow(path);
    Log::verbose("System::IniFile::Save::Save", "saveFile : %s", target_.c_str());
    // A link keeps pointing at the file it named: the file behind it is replaced.
    if (char* resolved = ::realpath(target_.c_str(), nullptr)) {
        target_ = resolved;
        std::free(resolved);
    }
    // Renaming over a file needs only its folder's permission, so a target
    // that may not be written would be replaced like any other: it is refused
    // here, before anything is made, as a file that cannot be opened for
    // writing. access() answers for this user; root may write anything, so a
    // target without any write bit counts as read-only whoever saves.
    struct stat existing;
    if (::stat(target_.c_str(), &existing) == 0) {
        int refusal = 0;
        if (::access(target_.c_str(), W_OK) != 0)
            refusal = errno;
        else if ((existing.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0)
            refusal = EACCES;
        if (refusal != 0) {
            // The system error is logged; the user sees which file failed.
            setLastError(errorCodeFromErrno(refusal));
            (void)makeLastErrorException("CreateFileW", "System::IniFile::Save::Save");
            throw makeException("System::IniFile::Save::Save", "failed to open file.", target_.c_str());
        }
    }
    // A new name in the target's folder, so the final rename stays on one file
    // system. The process id and the counter make it unique among the
    // writers alive; a file of that name can only be left over from an
    // earlier run that ended before its rename, and is removed first, so a
    // link of that name is never followed.
    const std::wstring temporary =
        toWideString(target_ + fmt::format(".{}-{}.tmp", static_cast<long>(::getpid()), temporaryCounter++));
    temporary_ = narrow(temporary);
    ::unlink(temporary_.c_str());
    try {
        file_.open(temporary, File::Write);
    } catch (...) {
        temporary_.clear();
        throw;
    }
    // A replaced file keeps its permissions.
    struct stat info;
    if (::stat(target_.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        (void)::chmod(temporary_.c_str(), info.st_mode & 07777);
    }
}

IniFile::Save::~Save()
{
    if (!file_.isOpen())
        return;
    if (std::uncaught_exceptions() > uncaughtAtStart_) {
        discard();
        return;
    }
    try {
        commit();
    } catch (const std::exception&) {
        // Already logged by the builder; the target is unchanged.
    }
}

void IniFile::Save::writeSection(const std::string& name)
{
    buffer_ += '[';
    buffer_ += name;
    buffer_ += "]\r\n";
}

void IniFile::Save::writeSection(const std::wstring& name)
{
    writeSection(toUtf8String(name));
}

void IniFile::Save::write(const char* key, const wchar_t* value)
{
    writeRaw(key ? key : "", toUtf8String(std::wstring_view(value ? value : L"")));
}

void IniFile::Save::writeRaw(std::string_view key, std::string_view value)
{
    buffer_ += key;
    buffer_ += '=';
    buffer_ += value;
    buffer_ += "\r\n";
}

void IniFile::Save::discard() noexcept
{
    file_.close();
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        temporary_.clear();
    }
}

void IniFile::Save::commit()
{
    if (!file_.isOpen())
        return;
    try {
        // System::File writes at most 4 GiB - 1 bytes per call.
        constexpr std::size_t kMaxBlock = std::size_t{1} << 30;
        for (std::size_t done = 0; done < buffer_.size();) {
            const std::size_t count = std::min(buffer_.size() - done, kMaxBlock);
            file_.write(buffer_.data() + done, static_cast<uint32_t>(count));
            done += count;
        }
        // The data must be on the disk before the name points at it.
        file_.flush();
    } catch (...) {
        // Built and logged by System::File; the target stays as it was.
        discard();
        throw;
    }
    file_.close();
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
        setLastErrorFromErrno();
        const uint32_t error = getLastError();
        discard();
        setLastError(error);
        throw makeLastErrorException("MoveFileExW", "System::IniFile::Save::commit");
    }
    temporary_.clear();
    buffer_.clear();
}

// ---- IniFile -------------------------------------------------------------------

IniFile::~IniFile()
{
    if (!autoSave)
        return;
    try {
        saveFile(path_);
    } catch (const std::exception&) {
        // Already logged by the builder; an exception must not leave here.
    }
}

bool IniFile::loadFile(const std::wstring& path, bool merge, bool ansi)
{
    std::wstring expanded = path;
    FileName::expandVariable(expanded);
    if (!merge) {
        path_ = expanded;
        sections_.clear();
    }
    textDamage_ = TextDamage::None;
    textDamageLine_ = 0;

    std::string bytes;
    switch (File::readWhole(expanded, kMaxFileBytes, bytes)) {
    case File::ReadResult::Missing:
        return true;
    case File::ReadResult::Failed:
        return false;
    case File::ReadResult::Read:
        break;
    }

    // Values filled in from a merged copy name that copy in their notes.
    std::shared_ptr<const std::wstring> source;
    if (merge && expanded != path_)
        source = std::make_shared<const std::wstring>(expanded);

    std::string_view content(bytes);
    // A byte-order mark says UTF-8 whatever the caller expected.
    if (content.substr(0, 3) == "\xEF\xBB\xBF") {
        content.remove_prefix(3);
        ansi = false;
    }

    const std::string pathText = narrow(path);
    std::string currentName;
    KeyTable* current = nullptr;
    int32_t lineNumber = 1;
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        if (end == std::string_view::npos)
            end = content.size();
        std::string_view raw = content.substr(start, end - start);
        start = end + 1;
        while (!raw.empty() && (raw.back() == '\r' || raw.back() == '\n'))
            raw.remove_suffix(1);
        if (!ansi && textDamage_ == TextDamage::None && !isValidUtf8(raw)) {
            textDamage_ = TextDamage::NotUtf8;
            textDamageLine_ = lineNumber;
        }

        if (!raw.empty() && raw.front() != ';') {
            std::string converted;
            std::string_view line = raw;
            if (ansi) {
                converted = toUtf8String(fromLegacyString(raw));
                line = converted;
            }
            if (isSectionHeader(line)) {
                currentName.assign(line.substr(1, line.size() - 2));
                current = &sections_[currentName];
            } else if (const std::size_t equals = line.find('=');
                       equals != std::string_view::npos && current != nullptr && !currentName.empty()) {
                std::string key(line.substr(0, equals));
                auto [found, inserted] = current->try_emplace(std::move(key));
                if (inserted) {
                    found->second = VALUE(std::string(line.substr(equals + 1)), this, nullptr, lineNumber);
                    found->second.source = source;
                } else if (!merge) {
                    const std::string note = toUtf8String(found->second.getErrorNote(lineNumber));
                    Log::warn("System::IniFile::loadFile", "ini file parameter duplicate key? %s", note.c_str());
                }
            } else {
                Log::warn("System::IniFile::loadFile", "ini file line illegal format. file=%s(line %d)",
                          pathText.c_str(), lineNumber);
            }
        }
        ++lineNumber;
    }
    // Every line of a whole file ends in a line feed (the writer's CR LF, or a
    // bare LF): a last line without one is where a file was cut short.
    if (textDamage_ == TextDamage::None && !content.empty() && content.back() != '\n') {
        textDamage_ = TextDamage::UnendedLine;
        textDamageLine_ = lineNumber - 1;
    }

    Log::verbose("System::IniFile::loadFile", "load ini file : %s (section=%d)", narrow(expanded).c_str(),
                 static_cast<int>(sections_.size()));
    return true;
}

void IniFile::saveFile(const std::wstring& path)
{
    Save save(path);
    // Sorted, so the same content always gives the same bytes.
    std::vector<const SectionTable::value_type*> sections;
    sections.reserve(sections_.size());
    for (const auto& section : sections_)
        sections.push_back(&section);
    std::sort(sections.begin(), sections.end(), [](auto* a, auto* b) { return a->first < b->first; });
    std::vector<const KeyTable::value_type*> keys;
    for (const auto* section : sections) {
        save.writeSection(section->first);
        keys.clear();
        for (const auto& key : section->second)
            keys.push_back(&key);
        std::sort(keys.begin(), keys.end(), [](auto* a, auto* b) { return a->first < b->first; });
        for (const auto* key : keys)
            save.writeRaw(key->first, key->second.text);
    }
    save.commit();
}

IniFile::SectionRef IniFile::getSection(const std::string& name) const
{
    auto found = sections_.find(name);
    if (found == sections_.end())
        return SectionRef(&emptySectionName, &emptyKeyTable);
    return SectionRef(&found->first, &found->second);
}

IniFile::SectionRef IniFile::getSectionIndexed(const char* name, int index) const
{
    std::string full = fmt::format("{}.{}", name ? name : "", index);
    if (full.size() > 63)
        full.resize(63);
    return getSection(full);
}

IniFile::VALUE& IniFile::getValueRef(const std::string& section, const std::string& key)
{
    KeyTable& keys = sections_[section];
    auto [found, inserted] = keys.try_emplace(key);
    if (inserted)
        found->second = VALUE(std::string(), this, nullptr, 0);
    return found->second;
}

} // namespace System
