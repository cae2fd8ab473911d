#pragma once

// Mix-in base of the classes that run scripts (the script effects and the
// script movements): holds the pointer of the script service that exists
// when the object is made (null when none does). It neither makes the
// service nor keeps it alive; start-up's holder does, and makes it before
// the effect registry reads the script files.

namespace Plugin {

class ScriptService;

class ScriptInstance {
protected:
    ScriptInstance();

    ScriptService* getScriptService() const { return script_; }

    ScriptService* script_;
};

} // namespace Plugin
