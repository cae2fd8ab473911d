#pragma once

// One run of a script on a Lua engine. Made by LuaBase's factories, it
// takes the engine's recursive mutex for its whole life and a Lua state (the
// pooled state of its nesting depth, or a restricted state of its own for
// the script control effect), and makes itself and its engine's function
// table the active ones of this thread: every C function registered into
// Lua acts on the active instance and calls Lua through the active table.
// Destroying it gives all of that back.
//
// A run publishes the package paths, the script's parameters (the prelude
// of Lua assignments put before the script text) and the object's numbers,
// loads and calls the text in protected mode (guarded against faults as
// "lua.pcall"), reads the object's numbers back, and turns a failure into
// one SCRIPT log line (the message and the script lines around the failing
// one) and an exception with Lua's error text. The transfers run inside
// protected calls too, so a script that broke "package" or "obj" fails its
// run instead of ending the process.
//
// Every C function is entered through callProtected: a std::exception
// thrown inside it is kept in the active instance and raised into Lua as an
// error with its text; after the protected call the kept exception is
// thrown again, even when the script caught the error with pcall. A state
// whose call faulted is abandoned: never closed, never used again.
//
// The active pointers, the prelude and the script font are per thread: runs
// of two engines on two threads never share them.
//
// A run for a frame (the render worker's abandon signal is current on its
// thread) ends when the frame is abandoned, however long its script would
// run: it does not start once the signal is set, and while its protected
// call runs, setting the signal interrupts the thread. The interrupt sets a
// count hook on the states of the thread's abandoned runs, which raises a
// Lua error at the next instruction the interpreter runs; a loop that
// LuaJIT compiled runs no hook, so where the thread was running such code
// (and no C function of the host) the call is left as a fault would leave
// it and the state is given up. Either way the run fails with
// "script run interrupted.", logged like every failed run. A run whose
// frame is not abandoned is never cut short.

#include "plugin/script/ScriptPlugin.h"

#include <atomic>
#include <chrono>
#include <exception>
#include <string>

namespace Render {
class AbandonSignal;
}

namespace Plugin {

class LuaInstance : public ScriptPluginInstance {
public:
    // The font that setfont and text loading use; reset by every effect run.
    struct ScriptFont {
        std::wstring name;
        float size = 40.0f;
        std::int32_t decoration = 0;
        float color1[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        float color2[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    };

    // An effect run (restricted: a state of its own with base, table, string
    // and math only).
    LuaInstance(LuaBase& engine, Effect::EffectBase& effect, Render::RenderObject* object, bool restricted);
    // A movement run.
    LuaInstance(LuaBase& engine, const Effect::ScriptMovement& movement, const Effect::EffectItemNumber& item,
                const Effect::SectionPosition& position, const Render::RenderObjectBase& context);
    ~LuaInstance() override;

    void executeEffect(const std::string& script) override;
    double executeMovement(const std::string& script) override;
    void setObjectVariables() override;
    void getObjectVariables() override;
    void setScriptVariables() override;
    double getFieldNumber(const char* name) override;
    void setFieldNumber(const char* name, double value) override;
    void setFieldBoolean(const char* name, bool value) override;

    // The running instance and function table of this thread (null when no
    // run is active).
    static LuaInstance* active();
    static const LuaModule* activeModule();
    // The same for a script function, which runs only within a run: the
    // instance (throws "no active script run." when none is active) and its
    // engine's function table.
    static LuaInstance& current();
    static const LuaModule& currentModule() { return *activeModule(); }
    // This thread's prelude of the last setScriptVariables.
    static const std::string& prelude();
    static ScriptFont& scriptFont();

    // Runs body(state) for a C function registered into Lua: a
    // std::exception becomes a Lua error with its text and is kept in the
    // active instance (see above).
    static int callProtected(Lua::lua_State* state, int (*body)(Lua::lua_State*, int), int tag);
    // Registers the global and obj function tables into a new state.
    static void registerFunctions(const LuaModule& module, Lua::lua_State* state);

    // The error report of a failed run: the message, then up to three lines
    // of the loaded text from the line before the failing one, each after
    // "\r\n> "; the whole error text when it does not name a line.
    static std::string makeErrorReport(const std::string& errorText, const std::string& loadedText);
    // The text of a Lua string literal ("…") holding text unchanged; with
    // foldLineBreaks each CR LF, CR or LF becomes one \n.
    static std::string quoteLuaString(const std::string& text, bool foldLineBreaks);

    Lua::lua_State* getState() const { return state_; }
    // When the current run started; obj.getinfo "script_time" measures from
    // it.
    std::chrono::steady_clock::time_point getStartTime() const { return startTime_; }

    // The script's name for log lines.
    std::wstring getScriptName() const;

    // The text of a run stopped because its frame was abandoned.
    static constexpr const char* kInterruptedText = "script run interrupted.";
    // The interrupt handler of script runs (GuardedCall.h), installed by the
    // engines: runs inside the signal handler on the interrupted thread.
    static bool onInterrupt(void* instructionAddress);

private:
    // The count hook set on the state of an abandoned run.
    static void interruptHook(Lua::lua_State* state, Lua::lua_Debug* debug);

    // The script's folder for "require".
    std::wstring getScriptFolder() const;
    // Takes the lock and the state and makes this run active.
    void activate(bool restricted);
    // lua_pcall of what is on the stack, guarded as "lua.pcall" (a fault
    // abandons the state). The status Lua gives.
    int callGuarded(int arguments, int results, const char* place);
    // Runs body in a C function under a protected call; a failure is handled
    // as a failed run of loadedText.
    void runTransfer(void (*body)(LuaInstance&), const std::string& loadedText, const char* place);
    // The error on the stack: logs the report, pops it and throws the kept
    // exception, else one with the error text.
    [[noreturn]] void failRun(const std::string& loadedText);
    void setPackagePath();
    // Throws the kept exception, if any.
    void rethrowKept();

    LuaBase& engine_;
    const LuaModule& module_;
    Lua::lua_State* state_ = nullptr;
    const LuaModule* previousModule_ = nullptr;
    LuaInstance* previousInstance_ = nullptr;
    std::unique_lock<std::recursive_mutex> lock_;
    std::chrono::steady_clock::time_point startTime_{};
    bool ownState_ = false;
    bool faulted_ = false;
    bool activated_ = false;
    std::exception_ptr kept_;
    // The abandon signal of the frame the run works for; null outside frames.
    Render::AbandonSignal* abandonSignal_ = nullptr;
    // Read by the interrupt handler on this thread: whether a protected call
    // runs, how many host C functions run inside it, whether the interrupt
    // hook is set on the state.
    std::atomic<bool> inCall_{false};
    std::atomic<std::int32_t> hostCalls_{0};
    std::atomic<bool> hooked_{false};
    // The run was stopped because its frame was abandoned.
    bool interrupted_ = false;
};

} // namespace Plugin
