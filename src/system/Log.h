#pragma once

// Process-wide logging. Every part of the program logs through the entry
// functions below; each formats its message (at most 1023 bytes) and hands it,
// with the level record and the name of the logging function, to the one
// process-wide handler. Until a logger installs itself, and again after it is
// gone, the handler is the default one, which formats the line and drops it.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>

namespace System::Log {

// One constant record per level. Records are compared by address.
struct Type {
    const char* name;
    std::int32_t level;   // compared against the destinations' thresholds
    std::uint32_t colour; // 0x00RRGGBB, for the log pane

    static const Type verbose;
    static const Type info;
    static const Type script;
    static const Type warning;
    static const Type error;
};

// INFO and SCRIPT share level 2 and differ only in name and colour.
inline constexpr Type Type::verbose{"VERBOSE", 1, 0xCCCCCC};
inline constexpr Type Type::info{"INFO", 2, 0xFFFFFF};
inline constexpr Type Type::script{"SCRIPT", 2, 0x7FFF7F};
inline constexpr Type Type::warning{"WARN", 3, 0xFFFF7F};
inline constexpr Type Type::error{"ERROR", 4, 0xFF7F7F};

// Longest message handed to the handler, and longest formatted line, in
// characters (a UTF-8 character may take up to four bytes).
inline constexpr std::size_t kMaxMessageChars = 1023;

// (level record, function name, message); both texts are UTF-8.
using Handler = std::function<void(const Type& type, const char* function, const char* message)>;

// Installs a new handler; an empty one puts the default handler back. The
// swap is thread-safe; the previous handler is released after the swap, once
// no call on another thread still runs it, and never under the handler lock.
void setHandler(Handler handler);

// The default handler: formats the line with the current local time and
// discards it.
void defaultHandler(const Type& type, const char* function, const char* message);

// "[MM/DD hh:mm:ss] [LEVEL] [function] message\n", cut at 1023 bytes (so the
// final line feed of a long line is lost).
std::string formatLine(const Type& type, const char* function, const char* message);
std::string formatLine(const std::tm& localTime, const Type& type, const char* function, const char* message);

// Entry functions: narrow ones take a printf format; wide ones take a wide
// printf format and hand UTF-8 on. The script variants take the script's name
// as the function field.
void verbose(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));
void verboseW(const char* function, const wchar_t* format, ...);
void info(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));
void infoW(const char* function, const wchar_t* format, ...);
void warn(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));
void warnW(const char* function, const wchar_t* format, ...);
void error(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));
void errorW(const char* function, const wchar_t* format, ...);
void script(const std::wstring& scriptName, const char* format, ...) __attribute__((format(printf, 2, 3)));
void scriptW(const std::wstring& scriptName, const wchar_t* format, ...);

} // namespace System::Log
