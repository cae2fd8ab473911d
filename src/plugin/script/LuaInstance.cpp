#include "plugin/script/LuaInstance.h"
#include "plugin/script/LuaAnchorFunctions.h"
#include "plugin/script/LuaAudioFunctions.h"
#include "plugin/script/LuaEffectFunctions.h"
#include "plugin/script/LuaUtilityFunctions.h"

#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemComboFile.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/EffectItemSelect.h"
#include "effect/EffectItemString.h"
#include "effect/EffectItemText.h"
#include "effect/ScriptEffect.h"
#include "effect/ScriptMovement.h"
#include "media/ResourceBuffer.h"
#include "platform/SystemMemory.h"
#include "plugin/io/GuardedCall.h"
#include "plugin/script/LuaBufferFunctions.h"
#include "plugin/script/LuaDrawFunctions.h"
#include "plugin/script/LuaLoadFunctions.h"
#include "plugin/script/LuaOptionFunctions.h"
#include "plugin/script/LuaPixelFunctions.h"
#include "plugin/script/LuaShaderFunctions.h"
#include "render/AbandonSignal.h"
#include "render/RenderObject.h"
#include "system/Exception.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

namespace Plugin {

namespace {

// The run state of this thread: the instance whose script runs and its
// engine's function table, the last prelude and the script font.
thread_local LuaInstance* activeLuaInstance = nullptr;
thread_local const LuaModule* activeLuaModule = nullptr;
thread_local std::string variablePrelude;
thread_local LuaInstance::ScriptFont activeScriptFont;

// What a script function needs of the run before it does anything.
enum class Needs { Nothing, RenderObject, Movement };

// A function is given by reference, so an entry without a body does not
// compile. (A constant check for a null body cannot be written: with the
// undefined-behaviour sanitizer's null checks the compiler no longer folds
// the address of a function defined elsewhere, so comparing it with null is
// no constant expression.)
struct ScriptFunction {
    constexpr ScriptFunction(const char* functionName, Needs functionNeeds, int (&functionBody)(Lua::lua_State*))
        : name(functionName), needs(functionNeeds), body(&functionBody)
    {
    }

    const char* name;
    Needs needs;
    Lua::lua_CFunction body;
};
static_assert(!std::is_constructible_v<ScriptFunction, const char*, Needs, std::nullptr_t> &&
                  !std::is_constructible_v<ScriptFunction, const char*, Needs, Lua::lua_CFunction>,
              "every script function needs its body");

// The global functions, in table order.
constexpr std::array<ScriptFunction, 11> kGlobalFunctions = {{
    {"OR", Needs::Nothing, LuaFunctions::bitOr},
    {"AND", Needs::Nothing, LuaFunctions::bitAnd},
    {"XOR", Needs::Nothing, LuaFunctions::bitXor},
    {"SHIFT", Needs::Nothing, LuaFunctions::bitShift},
    {"RGB", Needs::Nothing, LuaFunctions::rgb},
    {"HSV", Needs::Nothing, LuaFunctions::hsv},
    {"mes", Needs::Nothing, LuaFunctions::mes},
    {"rand", Needs::Nothing, LuaFunctions::rand},
    {"rotation", Needs::Nothing, LuaFunctions::rotation},
    {"setfont", Needs::Nothing, setFont},
    {"debug_print", Needs::Nothing, LuaFunctions::debugPrint},
}};

// The obj functions, in table order; "mes", "rand" and "setfont" are the
// global functions themselves.
constexpr std::array<ScriptFunction, 26> kObjFunctions = {{
    {"getpoint", Needs::Movement, LuaFunctions::getPoint},
    {"mes", Needs::Nothing, LuaFunctions::mes},
    {"rand", Needs::Nothing, LuaFunctions::rand},
    {"interpolation", Needs::Nothing, LuaFunctions::interpolation},
    {"effect", Needs::RenderObject, LuaFunctions::effect},
    {"draw", Needs::RenderObject, objDraw},
    {"load", Needs::RenderObject, objLoad},
    {"setfont", Needs::Nothing, setFont},
    {"drawpoly", Needs::RenderObject, objDrawPoly},
    {"pixelshader", Needs::RenderObject, objPixelShader},
    {"computeshader", Needs::RenderObject, objComputeShader},
    {"setoption", Needs::Nothing, objSetOption},
    {"getoption", Needs::Nothing, objGetOption},
    {"getvalue", Needs::RenderObject, LuaFunctions::getValue},
    {"setanchor", Needs::RenderObject, LuaFunctions::setAnchor},
    {"getaudio", Needs::Nothing, LuaFunctions::getAudio},
    {"copybuffer", Needs::RenderObject, objCopyBuffer},
    {"clearbuffer", Needs::Nothing, objClearBuffer},
    {"getpixel", Needs::Nothing, objGetPixel},
    {"putpixel", Needs::Nothing, objPutPixel},
    {"copypixel", Needs::Nothing, objCopyPixel},
    {"pixeloption", Needs::Nothing, objPixelOption},
    {"getpixeldata", Needs::Nothing, objGetPixelData},
    {"putpixeldata", Needs::Nothing, objPutPixelData},
    {"filter", Needs::Nothing, LuaFunctions::filter},
    {"getinfo", Needs::Nothing, LuaFunctions::getInfo},
}};

void checkNeeds(Needs needs)
{
    LuaInstance& run = LuaInstance::current();
    if (needs == Needs::RenderObject)
        run.getRenderVideoTarget();
    else if (needs == Needs::Movement)
        run.getMovement();
}

// The entry of a table function: it checks what the function needs, then
// runs its body.
int runGlobal(Lua::lua_State* state, int index)
{
    const ScriptFunction& function = kGlobalFunctions[static_cast<std::size_t>(index)];
    checkNeeds(function.needs);
    return function.body(state);
}

int runObj(Lua::lua_State* state, int index)
{
    const ScriptFunction& function = kObjFunctions[static_cast<std::size_t>(index)];
    checkNeeds(function.needs);
    return function.body(state);
}

template <int Index>
int globalEntry(Lua::lua_State* state)
{
    return LuaInstance::callProtected(state, &runGlobal, Index);
}

template <int Index>
int objEntry(Lua::lua_State* state)
{
    return LuaInstance::callProtected(state, &runObj, Index);
}

constexpr int globalIndexOf(std::string_view name)
{
    for (std::size_t i = 0; i < kGlobalFunctions.size(); ++i)
        if (kGlobalFunctions[i].name == name)
            return static_cast<int>(i);
    return -1;
}

template <std::size_t... I>
std::array<Lua::luaL_Reg, sizeof...(I) + 1> makeGlobalTable(std::index_sequence<I...>)
{
    return {{{kGlobalFunctions[I].name, &globalEntry<static_cast<int>(I)>}..., {nullptr, nullptr}}};
}

// An obj function shared with the global table is the same C function.
template <int Index>
constexpr Lua::lua_CFunction objFunction()
{
    constexpr int twin = globalIndexOf(kObjFunctions[Index].name);
    if constexpr (twin >= 0)
        return &globalEntry<twin>;
    else
        return &objEntry<Index>;
}

template <std::size_t... I>
std::array<Lua::luaL_Reg, sizeof...(I) + 1> makeObjTable(std::index_sequence<I...>)
{
    return {{{kObjFunctions[I].name, objFunction<static_cast<int>(I)>()}..., {nullptr, nullptr}}};
}

const auto kGlobalTable = makeGlobalTable(std::make_index_sequence<kGlobalFunctions.size()>{});
const auto kObjTable = makeObjTable(std::make_index_sequence<kObjFunctions.size()>{});

// A transfer run inside a protected call: the run and what to do.
struct TransferCall {
    LuaInstance* run;
    void (*body)(LuaInstance&);
};

int transferBody(Lua::lua_State* state, int)
{
    auto* call = static_cast<TransferCall*>(activeLuaModule->lua_touserdata(state, 1));
    call->body(*call->run);
    return 0;
}

int transferEntry(Lua::lua_State* state)
{
    return LuaInstance::callProtected(state, &transferBody, 0);
}

// The script's "obj" table on top of the stack while the variables move.
// Popped only on a normal end: an error leaves the C function's frame,
// which Lua clears itself (popping then would take Lua's error value).
class VariableAccessSection {
public:
    VariableAccessSection(const LuaModule& module, Lua::lua_State* state) : module_(module), state_(state)
    {
        module_.lua_getfield(state_, Lua::kGlobalsIndex, "obj");
        if (module_.lua_type(state_, -1) != Lua::kTypeTable) {
            module_.lua_settop(state_, -2);
            throw System::makeException("Plugin::LuaInstance::VariableAccessSection::VariableAccessSection",
                                        "obj table not defined", nullptr);
        }
    }
    void close() { module_.lua_settop(state_, -2); }

private:
    const LuaModule& module_;
    Lua::lua_State* state_;
};

// While a protected call runs for a frame: once the frame is abandoned, the
// thread is interrupted (every 10 ms) until the call ends.
class CallInterrupt {
public:
    explicit CallInterrupt(Render::AbandonSignal* signal)
    {
        if (signal == nullptr)
            return;
        const std::int32_t thread = currentThreadId();
        registration_.emplace(*signal, [this, thread] { interrupter_ = std::make_unique<ThreadInterrupter>(thread); });
    }
    ~CallInterrupt() { stop(); }
    CallInterrupt(const CallInterrupt&) = delete;
    CallInterrupt& operator=(const CallInterrupt&) = delete;

    // No interrupt is sent after this (one sent just before may still come).
    void stop()
    {
        registration_.reset();
        interrupter_.reset();
    }

private:
    // Made on the thread that abandons the frame, under the signal's lock;
    // read here only once the registration is gone.
    std::unique_ptr<ThreadInterrupter> interrupter_;
    std::optional<Render::AbandonSignal::Interrupter> registration_;
};

// Counts a host C function as running inside its run's protected call, from
// its start until leave (or its end, also when a Lua error unwinds it).
class HostCall {
public:
    explicit HostCall(std::atomic<std::int32_t>* count) : count_(count)
    {
        if (count_ != nullptr)
            count_->fetch_add(1);
        std::atomic_signal_fence(std::memory_order_seq_cst);
    }
    ~HostCall() { leave(); }
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;
    void leave()
    {
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (count_ != nullptr)
            count_->fetch_sub(1);
        count_ = nullptr;
    }

private:
    std::atomic<std::int32_t>* count_;
};

std::string formatNumber(double value)
{
    // "%f" of the C locale whatever the process locale is.
    return fmt::format("{:f}", value);
}

// The scripts' share of the machine: the states of the process, of both
// engines, are cleared together for at most this part of the physical
// memory beyond each one's first step (what a state may hold before it is
// asked about at all), whatever the system has available besides. The
// machine's other programs may need what is available now later.
constexpr std::uint64_t kScriptShareDivisor = 2; // half

// The bytes the states of the process are cleared for beyond their first
// steps (each state's clearedBytes less Platform::kCheckedBlockBytes).
std::atomic<std::uint64_t>& scriptClearedBytes()
{
    static std::atomic<std::uint64_t> bytes{0};
    return bytes;
}

// The memory of one state: the runtime's own memory function, which makes
// every block, and the bytes the state holds through it. (LuaJIT refuses a
// state of another memory function on some systems, so the state is made
// with its own and this one is put in front of it.)
struct StateMemory {
    StateMemory() = default;
    // What the state was cleared for goes back to the scripts' share.
    ~StateMemory() { scriptClearedBytes().fetch_sub(clearedBytes - Platform::kCheckedBlockBytes); }
    StateMemory(const StateMemory&) = delete;
    StateMemory& operator=(const StateMemory&) = delete;

    Lua::lua_Alloc original = nullptr;
    void* originalData = nullptr;
    std::uint64_t heldBytes = 0;
    // The held bytes up to which the state may grow without asking: the
    // system was last found to have room, and the scripts' share held it.
    // Never below the first step.
    std::uint64_t clearedBytes = Platform::kCheckedBlockBytes;
    bool refused = false;
};

// Clears the state for the held bytes cleared (above what it is cleared
// for) when the states together stay within the scripts' share and the
// system has room for growth beside its reserve; false, with nothing
// changed, when either has not.
bool clearStateMemory(StateMemory& memory, std::uint64_t cleared, std::uint64_t growth)
{
    const std::uint64_t extra = cleared - memory.clearedBytes;
    const std::uint64_t physical = Platform::physicalMemoryBytes();
    std::atomic<std::uint64_t>& total = scriptClearedBytes();
    std::uint64_t before = total.load();
    do {
        // An unknown machine has no share to keep to.
        if (physical != 0 && before + extra > physical / kScriptShareDivisor)
            return false;
    } while (!total.compare_exchange_weak(before, before + extra));
    if (!Platform::systemMemoryFits(growth)) {
        total.fetch_sub(extra);
        return false;
    }
    memory.clearedBytes = cleared;
    return true;
}

void* boundedAlloc(void* data, void* block, std::size_t oldSize, std::size_t newSize)
{
    StateMemory& memory = *static_cast<StateMemory*>(data);
    constexpr std::uint64_t step = Platform::kCheckedBlockBytes;
    // Lua gives the old size of a block it has; a new block has none.
    const std::uint64_t before = block != nullptr ? oldSize : 0;
    if (newSize > before) {
        // The system is asked (a file of the kernel is read) only when the
        // state passes the bytes last cleared, or for a large block, never
        // for each small one.
        const std::uint64_t growth = newSize - before;
        const std::uint64_t held = memory.heldBytes + growth;
        if (growth >= step || held > memory.clearedBytes) {
            if (!clearStateMemory(memory, std::max(held + step, memory.clearedBytes), std::max(growth, step))) {
                memory.refused = true;
                return nullptr; // Lua raises "not enough memory"
            }
        }
    }
    void* const result = memory.original(memory.originalData, block, oldSize, newSize);
    if (result != nullptr || newSize == 0) {
        // Blocks made before this function was put in place were not
        // counted.
        memory.heldBytes = memory.heldBytes - std::min(before, memory.heldBytes) + newSize;
        // A state that gave back two steps is asked again a step above what
        // it holds; one that wavers within a step is not asked again.
        if (memory.heldBytes + 2 * step < memory.clearedBytes) {
            scriptClearedBytes().fetch_sub(memory.clearedBytes - (memory.heldBytes + step));
            memory.clearedBytes = memory.heldBytes + step;
        }
    }
    return result;
}

} // namespace

// ---- engine ----

LuaBase::LuaBase()
{
    setInterruptHandler(&LuaInstance::onInterrupt);
}

LuaBase::~LuaBase()
{
    if (isModuleLoaded()) {
        for (Lua::lua_State* state : pool_)
            if (state)
                closeLuaState(state);
        freeModule();
    }
    pool_.clear();
    depth_ = 0;
}

std::unique_ptr<ScriptPluginInstance> LuaBase::createMovementInstance(const Effect::ScriptMovement& movement,
                                                                      const Effect::EffectItemNumber& item,
                                                                      const Effect::SectionPosition& position,
                                                                      const Render::RenderObjectBase& context)
{
    return std::make_unique<LuaInstance>(*this, movement, item, position, context);
}

std::unique_ptr<ScriptPluginInstance> LuaBase::createEffectInstance(Effect::EffectBase& effect,
                                                                    Render::RenderObject* object)
{
    const bool restricted = effect.name && std::wstring_view(effect.name) == L"スクリプト制御";
    return std::make_unique<LuaInstance>(*this, effect, object, restricted);
}

Lua::lua_State* LuaBase::newBoundedState(const char* place)
{
    Lua::lua_State* state = luaL_newstate();
    if (!state)
        throw System::makeException(place, "luaL_newstate() failed.", nullptr);
    auto memory = std::make_unique<StateMemory>();
    memory->original = lua_getallocf(state, &memory->originalData);
    lua_setallocf(state, &boundedAlloc, memory.release());
    return state;
}

void LuaBase::closeLuaState(Lua::lua_State* state)
{
    void* data = nullptr;
    if (lua_getallocf(state, &data) != &boundedAlloc) {
        lua_close(state);
        return;
    }
    // Closed by the runtime's own function: LuaJIT gives its whole arena
    // back only when it closes a state of its own memory function.
    const std::unique_ptr<StateMemory> memory(static_cast<StateMemory*>(data));
    lua_setallocf(state, memory->original, memory->originalData);
    lua_close(state);
}

void LuaBase::leaveFaultedState(Lua::lua_State* state)
{
    void* data = nullptr;
    if (state && lua_getallocf(state, &data) == &boundedAlloc)
        faultedStateMemory_.emplace_back(data, [](void* memory) { delete static_cast<StateMemory*>(memory); });
}

bool LuaBase::ranOutOfMemory(Lua::lua_State* state) const
{
    void* data = nullptr;
    return lua_getallocf(state, &data) == &boundedAlloc && static_cast<const StateMemory*>(data)->refused;
}

Lua::lua_State* LuaBase::createLuaState()
{
    const auto makeState = [this] {
        loadModule(moduleFile);
        Lua::lua_State* state = newBoundedState("Plugin::LuaBase::createLuaState");
        luaL_openlibs(state);
        LuaInstance::registerFunctions(*this, state);
        return state;
    };
    const auto depth = static_cast<std::size_t>(depth_);
    if (depth < pool_.size()) {
        // A slot whose state faulted is refilled.
        if (!pool_[depth])
            pool_[depth] = makeState();
        ++depth_;
        return pool_[depth];
    }
    if (depth_ >= kMaxDepth)
        throw System::makeException("Plugin::LuaBase::createLuaState", "lua recursive call limit exceeded.", nullptr);
    Lua::lua_State* state = makeState();
    pool_.push_back(state);
    ++depth_;
    return state;
}

Lua::lua_State* LuaBase::createLuaStateRestricted()
{
    loadModule(moduleFile);
    Lua::lua_State* state = newBoundedState("Plugin::LuaBase::createLuaStateRestricted");
    const std::pair<Lua::lua_CFunction, const char*> libraries[] = {
        {luaopen_base, ""}, {luaopen_table, "table"}, {luaopen_string, "string"}, {luaopen_math, "math"}};
    for (const auto& [opener, name] : libraries) {
        lua_pushcclosure(state, opener, 0);
        lua_pushstring(state, name);
        lua_call(state, 1, 0);
    }
    LuaInstance::registerFunctions(*this, state);
    return state;
}

void LuaBase::releaseLuaState(bool faulted)
{
    if (depth_ <= 0)
        return;
    --depth_;
    Lua::lua_State*& state = pool_[static_cast<std::size_t>(depth_)];
    // A state left inside a faulted call is never touched again.
    if (faulted) {
        leaveFaultedState(std::exchange(state, nullptr));
    } else if (state && ranOutOfMemory(state)) {
        // What its scripts keep (their globals) would hold the memory, and
        // fail the next scripts' first growth.
        System::Log::info("Plugin::LuaBase::releaseLuaState", "lua state closed: out of memory");
        closeLuaState(std::exchange(state, nullptr));
    }
}

// ---- run instance ----

LuaInstance::LuaInstance(LuaBase& engine, Effect::EffectBase& effect, Render::RenderObject* object, bool restricted)
    : ScriptPluginInstance(&effect, object), engine_(engine), module_(engine.module())
{
    if (auto* script = dynamic_cast<Effect::ScriptEffect*>(&effect))
        scriptDefinition = script->commonResource.get();
    activate(restricted);
}

LuaInstance::LuaInstance(LuaBase& engine, const Effect::ScriptMovement& movement, const Effect::EffectItemNumber& item,
                         const Effect::SectionPosition& position, const Render::RenderObjectBase& context)
    : ScriptPluginInstance(&movement, &item, &position, &context), engine_(engine), module_(engine.module())
{
    activate(false);
}

void LuaInstance::activate(bool restricted)
{
    abandonSignal_ = Render::AbandonSignal::current();
    lock_ = std::unique_lock<std::recursive_mutex>(engine_.runMutex());
    if (restricted) {
        state_ = engine_.createLuaStateRestricted();
        ownState_ = true;
    } else {
        state_ = engine_.createLuaState();
    }
    previousModule_ = std::exchange(activeLuaModule, &module_);
    previousInstance_ = activeLuaInstance;
    // The interrupt handler walks the chain from the active run: this run's
    // link is in place before the run is.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    activeLuaInstance = this;
    activated_ = true;
}

LuaInstance::~LuaInstance()
{
    if (ownState_) {
        if (faulted_)
            engine_.leaveFaultedState(state_);
        else
            engine_.closeLuaState(state_);
    } else {
        engine_.releaseLuaState(faulted_);
    }
    if (activated_) {
        activeLuaModule = previousModule_;
        activeLuaInstance = previousInstance_;
    }
}

LuaInstance* LuaInstance::active()
{
    return activeLuaInstance;
}

LuaInstance& LuaInstance::current()
{
    if (!activeLuaInstance)
        throw System::makeException("Plugin::LuaInstance::callProtected", "no active script run.", nullptr);
    return *activeLuaInstance;
}

const LuaModule* LuaInstance::activeModule()
{
    return activeLuaModule;
}

const std::string& LuaInstance::prelude()
{
    return variablePrelude;
}

LuaInstance::ScriptFont& LuaInstance::scriptFont()
{
    return activeScriptFont;
}

int LuaInstance::callProtected(Lua::lua_State* state, int (*body)(Lua::lua_State*, int), int tag)
{
    // The host's own code is never left by an interrupt: it may hold locks
    // and resources others wait for.
    HostCall host(activeLuaInstance ? &activeLuaInstance->hostCalls_ : nullptr);
    // Only the program's own exceptions are caught: Lua's errors pass
    // through these frames on their way to the protected call.
    std::string text;
    try {
        return body(state, tag);
    } catch (const std::exception& error) {
        if (activeLuaInstance && !activeLuaInstance->kept_)
            activeLuaInstance->kept_ = std::current_exception();
        text = error.what();
    }
    host.leave();
    return activeLuaModule->luaL_error(state, "%s", text.c_str());
}

void LuaInstance::interruptHook(Lua::lua_State* state, Lua::lua_Debug*)
{
    for (LuaInstance* run = activeLuaInstance; run != nullptr; run = run->previousInstance_) {
        if (run->state_ != state)
            continue;
        if (run->abandonSignal_ != nullptr && run->abandonSignal_->isSet()) {
            run->interrupted_ = true;
            run->module_.luaL_error(state, "%s", kInterruptedText);
        }
        return;
    }
}

bool LuaInstance::onInterrupt(void* instructionAddress)
{
    // Signal handler: only atomics, the lock-free signal, lua_sethook (which
    // both runtimes let a signal handler call) and the module look-up.
    bool leave = false;
    bool innermost = true;
    for (LuaInstance* run = activeLuaInstance; run != nullptr; run = run->previousInstance_, innermost = false) {
        if (!run->inCall_.load() || run->abandonSignal_ == nullptr || !run->abandonSignal_->isSet())
            continue;
        if (!run->hooked_.exchange(true))
            run->module_.lua_sethook(run->state_, &LuaInstance::interruptHook, Lua::kMaskCount, 1);
        // Compiled Lua code of the innermost run holds nothing of anybody
        // else's: the only code that can be left.
        if (innermost && run->hostCalls_.load() == 0 && isGeneratedCode(instructionAddress))
            leave = true;
    }
    return leave;
}

void LuaInstance::registerFunctions(const LuaModule& module, Lua::lua_State* state)
{
    module.luaL_register(state, "_G", kGlobalTable.data());
    module.lua_settop(state, 0);
    module.luaL_register(state, "obj", kObjTable.data());
    module.lua_settop(state, 0);
}

std::wstring LuaInstance::getScriptName() const
{
    if (scriptDefinition)
        return scriptDefinition->name;
    if (movement)
        return movement->name;
    return effect && effect->name ? std::wstring(effect->name) : std::wstring();
}

std::wstring LuaInstance::getScriptFolder() const
{
    if (scriptDefinition)
        return scriptDefinition->folder;
    return movement ? movement->folder : std::wstring();
}

int LuaInstance::callGuarded(int arguments, int results, const char* place)
{
    // An abandoned frame starts no script.
    if (abandonSignal_ != nullptr && abandonSignal_->isSet()) {
        interrupted_ = true;
        throw System::makeException(place, kInterruptedText, nullptr);
    }
    struct Call {
        LuaInstance* run;
        int arguments;
        int results;
        int status;
    } call{this, arguments, results, 0};
    const auto body = [](void* opaque) {
        auto* c = static_cast<Call*>(opaque);
        c->status = c->run->module_.lua_pcall(c->run->state_, c->arguments, c->results, 0);
    };

    CallInterrupt interrupt(abandonSignal_);
    System::FaultRecord record;
    inCall_.store(true);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const bool returned = runGuarded(body, &call, record);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    inCall_.store(false);
    interrupt.stop();

    if (!returned) {
        // The state was left inside the call: it is never touched again.
        faulted_ = true;
        if (record.code == kInterruptCode) {
            interrupted_ = true;
            throw System::makeException(place, kInterruptedText, nullptr);
        }
        throw System::makeStructuredException("lua.pcall", place, record);
    }
    // A pooled state is used again: it keeps no hook.
    if (hooked_.exchange(false))
        module_.lua_sethook(state_, nullptr, 0, 0);
    // Caught by the script or not, the interrupt fails the run.
    if (interrupted_ && !kept_)
        kept_ = std::make_exception_ptr(System::makeException(place, kInterruptedText, nullptr));
    return call.status;
}

void LuaInstance::rethrowKept()
{
    if (kept_)
        std::rethrow_exception(std::exchange(kept_, nullptr));
}

void LuaInstance::runTransfer(void (*body)(LuaInstance&), const std::string& loadedText, const char* place)
{
    TransferCall call{this, body};
    module_.lua_pushcclosure(state_, &transferEntry, 0);
    module_.lua_pushlightuserdata(state_, &call);
    if (callGuarded(1, 0, place) != 0)
        failRun(loadedText);
}

void LuaInstance::failRun(const std::string& loadedText)
{
    const char* raw = module_.lua_tolstring(state_, -1, nullptr);
    // A table or other value raised as the error has no text.
    const std::string errorText = raw ? raw : "(error object is not a string)";
    System::Log::script(getScriptName(), "%s",
                        System::toUtf8String(System::toWideString(makeErrorReport(errorText, loadedText))).c_str());
    module_.lua_settop(state_, -2);
    rethrowKept();
    throw std::runtime_error(System::toUtf8String(System::toWideString(errorText)));
}

void LuaInstance::setPackagePath()
{
    const std::string folder = System::toUtf8String(getScriptFolder());
    module_.lua_getfield(state_, Lua::kGlobalsIndex, "package");
    module_.lua_pushstring(state_, (folder + "/?.lua").c_str());
    module_.lua_setfield(state_, -2, "path");
    module_.lua_pushstring(state_, (folder + "/?.so").c_str());
    module_.lua_setfield(state_, -2, "cpath");
    module_.lua_settop(state_, -2);
}

void LuaInstance::executeEffect(const std::string& script)
{
    constexpr const char* place = "Plugin::LuaInstance::executeEffect";
    module_.lua_settop(state_, 0);
    activeScriptFont = ScriptFont{};
    runTransfer(
        [](LuaInstance& run) {
            if (!run.ownState_)
                run.setPackagePath();
            run.setScriptVariables();
            run.setObjectVariables();
        },
        script, place);

    // The prelude holds no line break, so the script keeps its line numbers.
    const std::string text = variablePrelude.empty() ? script : variablePrelude + script;
    if (module_.luaL_loadstring(state_, text.c_str()) != 0)
        failRun(text);
    startTime_ = std::chrono::steady_clock::now();
    if (callGuarded(0, 0, place) != 0)
        failRun(text);
    rethrowKept();

    runTransfer([](LuaInstance& run) { run.getObjectVariables(); }, text, place);
    if (drawState && objectImage) {
        // The script drew the object itself.
        if (renderObject)
            renderObject->updateAnchor(static_cast<std::int32_t>(objectImage->width),
                                       static_cast<std::int32_t>(objectImage->height));
        setObjectBuffer(nullptr);
    }
}

double LuaInstance::executeMovement(const std::string& script)
{
    constexpr const char* place = "Plugin::LuaInstance::executeMovement";
    module_.lua_settop(state_, 0);
    runTransfer([](LuaInstance& run) { run.setPackagePath(); }, script, place);
    if (module_.luaL_loadstring(state_, script.c_str()) != 0)
        failRun(script);
    startTime_ = std::chrono::steady_clock::now();
    if (callGuarded(0, 1, place) != 0)
        failRun(script);
    rethrowKept();
    const double value = module_.lua_tonumber(state_, 1);
    module_.lua_settop(state_, 0);
    return value;
}

void LuaInstance::setObjectVariables()
{
    VariableAccessSection section(module_, state_);
    ScriptPluginInstance::setObjectVariables();
    section.close();
}

void LuaInstance::getObjectVariables()
{
    VariableAccessSection section(module_, state_);
    ScriptPluginInstance::getObjectVariables();
    section.close();
}

double LuaInstance::getFieldNumber(const char* name)
{
    module_.lua_getfield(state_, -1, name);
    const double value = module_.lua_tonumber(state_, -1);
    module_.lua_settop(state_, -2);
    return value;
}

void LuaInstance::setFieldNumber(const char* name, double value)
{
    module_.lua_pushnumber(state_, value);
    module_.lua_setfield(state_, -2, name);
}

void LuaInstance::setFieldBoolean(const char* name, bool value)
{
    module_.lua_pushboolean(state_, value ? 1 : 0);
    module_.lua_setfield(state_, -2, name);
}

std::string LuaInstance::quoteLuaString(const std::string& text, bool foldLineBreaks)
{
    std::string quoted = "\"";
    quoted.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            quoted += "\\\\";
        } else if (c == '"') {
            quoted += "\\\"";
        } else if (c == '\r' && foldLineBreaks) {
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            quoted += "\\n";
        } else if (c == '\r') {
            quoted += "\\r";
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\0') {
            // The chunk is loaded as a C string: a raw zero would end it.
            quoted += "\\000";
        } else {
            quoted += c;
        }
    }
    quoted += '"';
    return quoted;
}

void LuaInstance::setScriptVariables()
{
    variablePrelude.clear();
    VariableAccessSection section(module_, state_);
    Effect::EffectBase& owner = getEffect();
    auto* script = dynamic_cast<Effect::ScriptEffect*>(&owner);
    if (script) {
        std::string prelude;
        for (const auto& [key, held] : script->parameterMap) {
            if (!held)
                continue;
            Effect::EffectItem& item = *held;
            const bool global = !key.empty() && key[0] == '@';
            const std::string name = global ? key.substr(1) : key;
            std::string value;
            bool toPrelude = global;
            switch (item.kind) {
            case Effect::ItemKind::Number: {
                const double number = item.to<Effect::EffectItemNumber>().getValue(getRenderVideoTarget());
                if (!global)
                    setFieldNumber(key.c_str(), number);
                value = formatNumber(number);
                break;
            }
            case Effect::ItemKind::Check: {
                const bool checked = item.to<Effect::EffectItemCheck>().value;
                if (!global)
                    setFieldBoolean(key.c_str(), checked);
                value = checked ? "1" : "0";
                break;
            }
            case Effect::ItemKind::Text:
                value = quoteLuaString(System::toUtf8String(item.to<Effect::EffectItemText>().text), true);
                toPrelude = true;
                break;
            case Effect::ItemKind::String:
                // Stored in the project file: escaped like every other text,
                // so the script gets the text itself and never runs it.
                value = quoteLuaString(System::toUtf8String(item.to<Effect::EffectItemString>().text), false);
                toPrelude = true;
                break;
            case Effect::ItemKind::File:
                // Paths may hold quotes and line breaks here: escaped so the
                // prelude stays one line and the path arrives unchanged.
                value = quoteLuaString(System::toUtf8String(item.to<Effect::EffectItemFile>().path), false);
                break;
            case Effect::ItemKind::Color:
            case Effect::ItemKind::ColorUnset: {
                const auto& color = item.to<Effect::EffectItemColor>();
                if (!(item.kind == Effect::ItemKind::ColorUnset && color.unset))
                    value = formatNumber(color.red * 65536.0 + color.green * 256.0 + color.blue);
                break;
            }
            case Effect::ItemKind::Select:
                value = formatNumber(item.to<Effect::EffectItemSelect>().value);
                break;
            case Effect::ItemKind::FontSelect: {
                const auto& select = item.to<Effect::EffectItemFontSelect>();
                const wchar_t* font = select.list ? select.list->getName(select.value) : nullptr;
                if (!font)
                    throw std::out_of_range("invalid map<K, T> key");
                value = quoteLuaString(System::toUtf8String(font), false);
                break;
            }
            case Effect::ItemKind::FigureSelect:
            case Effect::ItemKind::ScriptFigureSelect:
                value = quoteLuaString(item.to<Effect::EffectItemComboFile>().toString(), false);
                break;
            case Effect::ItemKind::ScriptRaw:
                value = System::toUtf8String(item.to<Effect::EffectItemString>().text);
                toPrelude = true;
                break;
            case Effect::ItemKind::ScriptTable:
                value = "{" + System::toUtf8String(item.to<Effect::EffectItemString>().text) + "}";
                toPrelude = true;
                break;
            default:
                throw System::makeException("Plugin::LuaInstance::setScriptVariables", "not implement.", nullptr);
            }
            if (!toPrelude)
                continue;
            prelude += name;
            prelude += value.empty() ? "=nil;" : "=" + value + ";";
        }
        variablePrelude = std::move(prelude);
    }
    section.close();
}

std::string LuaInstance::makeErrorReport(const std::string& errorText, const std::string& loadedText)
{
    // "[chunk name]:line: message"; the chunk name may hold brackets.
    std::size_t at = 0;
    int open = 0;
    std::size_t chunkEnd = std::string::npos;
    for (; at < errorText.size(); ++at) {
        if (errorText[at] == '[') {
            ++open;
        } else if (errorText[at] == ']') {
            if (--open == 0) {
                chunkEnd = at;
                break;
            }
        }
    }
    if (chunkEnd == std::string::npos || chunkEnd + 1 >= errorText.size() || errorText[chunkEnd + 1] != ':')
        return errorText;
    at = chunkEnd + 2;
    while (at < errorText.size() && errorText[at] == ' ')
        ++at;
    const std::size_t tokenStart = at;
    while (at < errorText.size() && errorText[at] != ':' && static_cast<unsigned char>(errorText[at]) >= 0x20)
        ++at;
    if (at >= errorText.size() || errorText[at] != ':')
        return errorText;
    std::size_t tokenEnd = at;
    while (tokenEnd > tokenStart && errorText[tokenEnd - 1] == ' ')
        --tokenEnd;
    ++at;
    if (at < errorText.size() && errorText[at] == ' ')
        ++at;
    const std::string message = errorText.substr(at);
    if (message.empty() || tokenEnd == tokenStart)
        return errorText;
    long long line = 0;
    for (std::size_t i = tokenStart; i < tokenEnd; ++i) {
        const char c = errorText[i];
        if (c < '0' || c > '9')
            return errorText;
        line = line * 10 + (c - '0');
        if (line > 100000000)
            return errorText;
    }

    // Skip line - 2 lines (none for lines 1 and 2); lines end at CR LF, CR
    // or LF.
    std::size_t position = 0;
    for (long long skip = line - 2; skip > 0 && position < loadedText.size(); --skip) {
        const std::size_t end = loadedText.find_first_of("\r\n", position);
        if (end == std::string::npos) {
            position = loadedText.size();
            break;
        }
        position = end + 1;
        if (loadedText[end] == '\r' && position < loadedText.size() && loadedText[position] == '\n')
            ++position;
    }
    std::string report = message;
    for (int shown = 0; shown < 3 && position < loadedText.size(); ++shown) {
        std::size_t end = loadedText.find_first_of("\r\n", position);
        if (end == std::string::npos)
            end = loadedText.size();
        report += "\r\n> ";
        report.append(loadedText, position, end - position);
        position = end;
        if (position < loadedText.size()) {
            ++position;
            if (loadedText[end] == '\r' && position < loadedText.size() && loadedText[position] == '\n')
                ++position;
        }
    }
    return report;
}

} // namespace Plugin
