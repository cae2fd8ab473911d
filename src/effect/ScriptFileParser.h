#pragma once

// The reader of script files. A file holds one script, named after the file
// (without folder and extension), whose text is the whole file; a file whose
// name begins with "@", and every combined file beside the program, holds
// sections instead: a line beginning with "@" opens one, the rest of that
// line (spaces removed at both ends) names it, and its text runs from the
// next line to the next "@" line, line ends kept. A section is the script
// "<section><base name>" ("Wave@Effects" for a section Wave of
// "@Effects.anm2", plain "Wave" in a combined file); text before the first
// "@" line belongs to no script and a section without a name is dropped.
//
// Files of the older kinds are legacy (CP932) text, decoded here to UTF-8;
// the newer kinds are held as the bytes they hold.

#include <string>
#include <vector>

namespace Effect {

class ScriptFileParser {
public:
    // One script of a file: its name and its whole text (UTF-8).
    struct ScriptRecord {
        std::wstring name;
        std::string text;
    };

    // The scripts of the file, in file order. A file that cannot be opened
    // or read logs WARN "script file load faild.\n%s" and gives the scripts
    // read so far (none).
    static std::vector<ScriptRecord> loadScriptFile(const std::wstring& path, bool legacy, bool combined);
};

} // namespace Effect
