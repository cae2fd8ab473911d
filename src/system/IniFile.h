#pragma once

// The one reader and writer of sectioned "key=value" text: configuration
// files, the project file, alias and language files, the trusted-module list.
// The whole file is held in memory as two levels of hash tables; values hand
// themselves out as numbers, wide strings and colours, and every conversion
// failure is an exception whose note names the file, line, section and key.
//
// Text format: UTF-8 (a leading byte-order mark is skipped) or, with the ansi
// flag, code page 932. Lines end at LF; any run of CR/LF at a line's end is
// removed. Empty lines and lines starting with ';' are skipped. "[name]"
// starts or continues a section; "key=value" splits at the first '=' and
// nothing is trimmed. The writer puts "[name]" and "key=value" lines ending in
// CR LF, without a byte-order mark, comments or empty lines, sections and keys
// sorted by their bytes so that a file written twice reads the same.

#include "system/File.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace System {

class IniFile {
public:
    // One value: the bytes after the first '=' of its line.
    class VALUE {
    public:
        VALUE() = default;
        VALUE(std::string text, IniFile* owner, const VALUE* parent, int32_t line)
            : text(std::move(text)), owner(owner), parent(parent), line(line)
        {
        }

        // Integer, base 10: leading white space, one sign, digits; the rest is
        // ignored ("12px" gives 12). No digits, or a value outside 32 bits, fails.
        int32_t toInt() const;
        // As toInt, but an empty text gives the default.
        int32_t toIntDefault(int32_t defaultValue) const;
        // Decimal or hexadecimal floating text, or an infinity/NaN name, after
        // optional white space and sign; the rest is ignored. Read without
        // regard to the locale. No number, or a result outside the type, fails.
        float toFloat() const;
        float toFloatDefault(float defaultValue) const;
        double toDouble() const;
        // UTF-8 to wide; malformed bytes become U+FFFD. toString fails on an
        // empty text, toStringDefault gives the default for it.
        std::wstring toString() const;
        std::wstring toStringDefault(const wchar_t* defaultValue) const;
        // Six (RRGGBB, alpha 1) or eight (RRGGBBAA) hexadecimal digits,
        // surrounded by any number of spaces; each channel / 255. out receives
        // red, green, blue, alpha and is zeroed first.
        void toRGBA(float* out) const;

        // Cuts the text at every character of separators; empty pieces stay.
        // Each piece keeps this value's owner and line and has it as parent.
        std::vector<VALUE> split(const char* separators) const;

        // "file=<path>(line N) section=<s> key=<k>": where the value stands.
        // line 0 names the value's own line. Empty for a value of no file.
        std::wstring getErrorNote(int32_t line) const;

        // The conversions without exceptions (and without log lines), for
        // owners that fall back to a default on their own.
        static bool parseInt(std::string_view text, int32_t& value);
        static bool parseFloat(std::string_view text, float& value);
        // toRGBA's rule; out (red, green, blue, alpha) is written only on
        // success.
        static bool parseRGBA(std::string_view text, float* out);
        static bool parseDouble(std::string_view text, double& value);

        std::string text;              // UTF-8, never unquoted or unescaped
        IniFile* owner = nullptr;      // the file holding the value, or null
        const VALUE* parent = nullptr; // the value this one was split from
        int32_t line = 0;              // line it was read from, from 1; 0 when made in memory
        // Path of the file the line was read from when that is not the owner's
        // own path (a key filled in from a merged copy); null otherwise. Shared
        // by the values of that copy and kept alive by them, so a note stays
        // right after the owner has been loaded anew.
        std::shared_ptr<const std::wstring> source;
    };

    using KeyTable = std::unordered_map<std::string, VALUE>;
    using SectionTable = std::unordered_map<std::string, KeyTable>;

    // A read-only view of one section. A lookup that finds no section refers
    // to the shared empty section.
    class SectionRef {
    public:
        SectionRef(const std::string* name, const KeyTable* keys) : name_(name), keys_(keys) {}

        // The value, or the exception "ini file parameter undefined.".
        const VALUE& getValue(const std::string& key) const;
        // The value, or the shared empty value. Never throws.
        const VALUE& findValue(const std::string& key) const;
        // " section=<name> key=<key>".
        std::wstring getKeyInfo(const std::string& key) const;

        const std::string& getName() const { return *name_; }
        const KeyTable& getKeys() const { return *keys_; }
        // False for the shared empty section (no such section in the file).
        bool exists() const;

    private:
        const std::string* name_;
        const KeyTable* keys_;
    };

    // A text file written line by line. The lines go to a temporary file in
    // the target's folder, which commit() renames over the target, so a failed
    // write never leaves a truncated file behind. The temporary file is a
    // System::File, so its failures are that class's: "failed to open file."
    // from System::File::open, "WriteFile" from System::File::write.
    class Save {
    public:
        // Logs VERBOSE "saveFile : <path>" and creates the temporary file;
        // throws System::File::open's "failed to open file." (note: the
        // temporary file's path) when it cannot. A target that exists but
        // may not be written (no write permission for this user, or no write
        // bit at all, which root would otherwise ignore) is refused first
        // with "failed to open file." naming the target, which stays as it is.
        explicit Save(const std::wstring& path);
        // Commits when the writer is left normally (failures are logged, not
        // thrown); when it is left by an exception, discards the lines.
        ~Save();
        Save(const Save&) = delete;
        Save& operator=(const Save&) = delete;

        // "[name]" CR LF.
        void writeSection(const std::string& name);
        void writeSection(const std::wstring& name);
        // key "=" value CR LF; the wide value is written as UTF-8.
        void write(const char* key, const wchar_t* value);
        // key "=" value CR LF with the value's bytes as they are.
        void writeRaw(std::string_view key, std::string_view value);
        // Lines already made (each ending in CR LF), as they are.
        void writeText(std::string_view lines) { buffer_ += lines; }

        // Writes, flushes and renames the file over the target. Throws the
        // system's exception when any step fails (the rename: "MoveFileExW");
        // the target is then untouched and the temporary file gone.
        void commit();

    private:
        void discard() noexcept;

        std::wstring path_;
        std::string target_;
        std::string temporary_;
        std::string buffer_;
        File file_;
        int uncaughtAtStart_ = 0;
    };

    IniFile() = default;
    // Writes the content back to the path when autoSave is set; a failure is
    // logged by its builder and never leaves the destructor.
    ~IniFile();
    IniFile(const IniFile&) = delete;
    IniFile& operator=(const IniFile&) = delete;

    // The largest file read: the largest ini files are projects, a few hundred
    // bytes an object, so this holds hundreds of thousands of objects, while
    // a file parsed whole stays a bounded part of the memory.
    static constexpr std::uint64_t kMaxFileBytes = 128ull << 20;

    // Reads path (which may begin with a path variable). Without merge the
    // content is replaced and the path remembered; with merge only keys and
    // sections still missing are added. A missing file is not an error: the
    // content stays as it was (empty without merge). Returns false when the
    // file exists but cannot be read (the thread's last error says why); the
    // content is then the same as for a missing file. What is not a regular
    // file (a FIFO, a device, a folder) and a file beyond kMaxFileBytes cannot
    // be read.
    bool loadFile(const std::wstring& path, bool merge = false, bool ansi = false);
    // Writes the whole content to path (not expanded). Throws on failure.
    void saveFile(const std::wstring& path);

    // What the last loadFile found wrong with the text of the file it read,
    // beyond lines it could use: bytes that are not UTF-8 (a file read
    // without the ansi flag), or a last line without its line feed, as a
    // file cut short ends. The lines read are kept either way; the owner
    // decides whether such a file may be trusted.
    enum class TextDamage { None, NotUtf8, UnendedLine };
    TextDamage getTextDamage() const { return textDamage_; }
    // The line, from 1, where the damage was found; 0 without damage.
    int32_t getTextDamageLine() const { return textDamageLine_; }

    // The section, or the shared empty section. Creates nothing.
    SectionRef getSection(const std::string& name) const;
    // The section "<name>.<index>" ("layer.12"), the name cut to 63 bytes.
    SectionRef getSectionIndexed(const char* name, int index) const;
    // Finds or creates the section and the key (empty text, this file as
    // owner, line 0). Used both to read with a default and to write.
    VALUE& getValueRef(const std::string& section, const std::string& key);

    SectionTable& getSections() { return sections_; }
    const SectionTable& getSections() const { return sections_; }
    // The expanded path of the last load without merge; empty before.
    const std::wstring& getPath() const { return path_; }

    // When set, the destructor writes the content to getPath().
    bool autoSave = false;

private:
    SectionTable sections_;
    std::wstring path_;
    TextDamage textDamage_ = TextDamage::None;
    int32_t textDamageLine_ = 0;
};

} // namespace System
