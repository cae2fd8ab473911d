#pragma once

// The binding to a Lua 5.1 runtime library loaded at run time: the C
// interface functions the host uses, as typed pointers bound by name. Both
// engines ("lua" on the C++ build of Lua 5.1, "luaJIT" on LuaJIT 2.1) offer
// the same interface, so one table serves both. The signatures are declared
// here; no Lua header is needed.
//
// Lua errors raised through the C++ build unwind C++ frames as exceptions of
// Lua's own type, LuaJIT's through the platform unwinder: never catch them
// with "...", and never bind the C build of Lua 5.1, whose errors jump over
// destructors.

#include "platform/DynamicLibrary.h"

#include <array>
#include <cstddef>
#include <string>

namespace Lua {

struct lua_State;
struct lua_Debug;
using lua_Number = double;
using lua_Integer = std::ptrdiff_t;
using lua_CFunction = int (*)(lua_State*);
using lua_Hook = void (*)(lua_State*, lua_Debug*);
// A state's memory function: grows, shrinks, makes (ptr null) or frees
// (nsize 0) a block of osize bytes; null when a growth fails.
using lua_Alloc = void* (*)(void* ud, void* ptr, std::size_t osize, std::size_t nsize);

struct luaL_Reg {
    const char* name;
    lua_CFunction func;
};

// Pseudo-indices and type codes of the Lua 5.1 interface.
inline constexpr int kRegistryIndex = -10000;
inline constexpr int kEnvironIndex = -10001;
inline constexpr int kGlobalsIndex = -10002;
inline constexpr int upvalueIndex(int index)
{
    return kGlobalsIndex - index;
}
inline constexpr int kMultipleResults = -1;

// The hook mask of a count hook (called every count instructions).
inline constexpr int kMaskCount = 1 << 3;

inline constexpr int kTypeNone = -1;
inline constexpr int kTypeNil = 0;
inline constexpr int kTypeBoolean = 1;
inline constexpr int kTypeLightUserData = 2;
inline constexpr int kTypeNumber = 3;
inline constexpr int kTypeString = 4;
inline constexpr int kTypeTable = 5;
inline constexpr int kTypeFunction = 6;
inline constexpr int kTypeUserData = 7;

} // namespace Lua

namespace Plugin {

class LuaModule {
public:
    LuaModule() = default;
    virtual ~LuaModule() = default;
    LuaModule(const LuaModule&) = delete;
    LuaModule& operator=(const LuaModule&) = delete;

    // Loads the library and binds every function; nothing when a library is
    // loaded already. The file is looked for in "%AppInstall%" first, then by
    // the loader's own search. Logs INFO "load script module [%s]". A library
    // that cannot be loaded throws "LoadLibrary" (the handle stays empty); a
    // missing function throws "GetProcAddress" after the library is unloaded
    // again, so the next call starts over. Both carry dlerror's text.
    void loadModule(const std::wstring& moduleFile);
    // Unloads the library, if one is loaded (INFO "free script module").
    void freeModule();
    bool isModuleLoaded() const { return module_.isOpen(); }

    // The 43 functions in binding order, then lua_checkstack for the
    // movement queries, luaL_typerror for Lua's own argument errors
    // ("bad argument #1 to 'f' (table expected, got number)"), and
    // lua_getallocf and lua_setallocf, by which a state's memory is
    // bounded.
    Lua::lua_Number (*luaL_checknumber)(Lua::lua_State*, int) = nullptr;
    Lua::lua_Integer (*luaL_checkinteger)(Lua::lua_State*, int) = nullptr;
    const char* (*luaL_checklstring)(Lua::lua_State*, int, std::size_t*) = nullptr;
    int (*lua_pcall)(Lua::lua_State*, int, int, int) = nullptr;
    const char* (*lua_tolstring)(Lua::lua_State*, int, std::size_t*) = nullptr;
    int (*luaL_loadstring)(Lua::lua_State*, const char*) = nullptr;
    void (*lua_settop)(Lua::lua_State*, int) = nullptr;
    void (*luaL_register)(Lua::lua_State*, const char*, const Lua::luaL_Reg*) = nullptr;
    void (*luaL_openlibs)(Lua::lua_State*) = nullptr;
    Lua::lua_State* (*luaL_newstate)() = nullptr;
    void (*lua_close)(Lua::lua_State*) = nullptr;
    void (*lua_pushnumber)(Lua::lua_State*, Lua::lua_Number) = nullptr;
    void (*lua_setfield)(Lua::lua_State*, int, const char*) = nullptr;
    void (*lua_pushnil)(Lua::lua_State*) = nullptr;
    void (*lua_getfield)(Lua::lua_State*, int, const char*) = nullptr;
    Lua::lua_Number (*lua_tonumber)(Lua::lua_State*, int) = nullptr;
    Lua::lua_Integer (*lua_tointeger)(Lua::lua_State*, int) = nullptr;
    void (*lua_pushinteger)(Lua::lua_State*, Lua::lua_Integer) = nullptr;
    int (*lua_gettop)(Lua::lua_State*) = nullptr;
    void (*lua_createtable)(Lua::lua_State*, int, int) = nullptr;
    void (*lua_pushboolean)(Lua::lua_State*, int) = nullptr;
    int (*lua_isnumber)(Lua::lua_State*, int) = nullptr;
    int (*lua_isstring)(Lua::lua_State*, int) = nullptr;
    int (*lua_sethook)(Lua::lua_State*, Lua::lua_Hook, int, int) = nullptr;
    int (*luaL_error)(Lua::lua_State*, const char*, ...) = nullptr;
    void (*lua_settable)(Lua::lua_State*, int) = nullptr;
    int (*lua_type)(Lua::lua_State*, int) = nullptr;
    void (*lua_gettable)(Lua::lua_State*, int) = nullptr;
    void (*lua_pushstring)(Lua::lua_State*, const char*) = nullptr;
    void (*lua_pushlightuserdata)(Lua::lua_State*, void*) = nullptr;
    void* (*lua_touserdata)(Lua::lua_State*, int) = nullptr;
    int (*lua_toboolean)(Lua::lua_State*, int) = nullptr;
    int (*lua_isuserdata)(Lua::lua_State*, int) = nullptr;
    void* (*lua_newuserdata)(Lua::lua_State*, std::size_t) = nullptr;
    int (*lua_next)(Lua::lua_State*, int) = nullptr;
    std::size_t (*lua_objlen)(Lua::lua_State*, int) = nullptr;
    void (*lua_rawget)(Lua::lua_State*, int) = nullptr;
    int (*luaopen_base)(Lua::lua_State*) = nullptr;
    int (*luaopen_math)(Lua::lua_State*) = nullptr;
    int (*luaopen_string)(Lua::lua_State*) = nullptr;
    int (*luaopen_table)(Lua::lua_State*) = nullptr;
    void (*lua_pushcclosure)(Lua::lua_State*, Lua::lua_CFunction, int) = nullptr;
    void (*lua_call)(Lua::lua_State*, int, int) = nullptr;
    int (*lua_checkstack)(Lua::lua_State*, int) = nullptr;
    int (*luaL_typerror)(Lua::lua_State*, int, const char*) = nullptr;
    Lua::lua_Alloc (*lua_getallocf)(Lua::lua_State*, void**) = nullptr;
    void (*lua_setallocf)(Lua::lua_State*, Lua::lua_Alloc, void*) = nullptr;

    // The names bound, in order (the 43, then lua_checkstack, luaL_typerror,
    // lua_getallocf and lua_setallocf).
    static constexpr int kFunctionCount = 47;
    static const char* const kFunctionNames[kFunctionCount];

private:
    // The function pointers as untyped slots, in binding order.
    std::array<void**, kFunctionCount> functionSlots();
    // Clears every pointer (after an unload or a failed binding).
    void clearFunctions();

    Platform::DynamicLibrary module_;
};

} // namespace Plugin
