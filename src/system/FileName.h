#pragma once

#include "system/LocalTime.h"

#include <string>
#include <vector>

namespace System {

// Path variables ("%AppData%", "%Plugin%", ...) and the small path operations
// the whole editor shares. Paths use '/' inside the program.
class FileName {
public:
    // Replaces a leading path variable by its folder. The first expansion fills
    // the variable table and creates the data folders. An unknown variable, or
    // one that does not stand at the very start, leaves the path unchanged.
    static void expandVariable(std::wstring& path);

    // Fills the variable table from the executable's folder and creates the
    // data folders. Called by the first expansion.
    static void initializeVariableList();
    // The same from a given install folder (tests and tools that run outside the
    // editor's own folder).
    static void initializeVariableList(const std::wstring& installFolder);
    // Empties the table, so the next expansion fills it again (tests only).
    static void clearVariableList();
    // The folder the variable stands for; empty when it is not in the table.
    static std::wstring getVariable(const std::wstring& name);

    // Whether a file or folder stands at the path.
    static bool exists(const std::wstring& path);

    // Everything before the last '/'; empty when there is none.
    static std::wstring getDirectory(const std::wstring& path);
    // The last component without its extension ("b.tar" of "/a/b.tar.gz").
    static std::wstring getBaseName(const std::wstring& path);
    // The lower-cased text behind the last '.' of the last component, or empty.
    static std::wstring getFileExtension(const std::wstring& path);

    // folder + name + "_YYYY-MM-DD_hh-mm-ss-mmm." + extension, expanded.
    static std::wstring makeTimeStampFileName(const std::wstring& folder, const std::wstring& name,
                                              const std::wstring& extension);
    static std::wstring makeTimeStampFileName(const std::wstring& folder, const std::wstring& name,
                                              const std::wstring& extension, const LocalTime& time);

    // File-dialog filter strings: zero-separated pairs {description, patterns}
    // ended by an empty entry. Extensions come lower-cased; "*.*" names "*".
    static std::vector<std::wstring> getFilterExtensions(const std::wstring& filter);
    // The filter's texts in order (description, patterns, description, …),
    // up to the closing empty entry.
    static std::vector<std::wstring> getFilterEntries(const std::wstring& filter);
    static int findFilterIndex(const std::wstring& filter, const std::wstring& path);
    static std::wstring getFilterExtension(const std::wstring& filter, int index);

    // Converts a path stored by the other platform ('\' separators) to the
    // program's form ('/').
    static std::wstring toInternalPath(std::wstring path);
};

} // namespace System
