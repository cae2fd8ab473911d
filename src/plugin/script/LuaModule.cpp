/*
 * Loads a Lua library at run time and fills the function pointers of LuaModule by looking up each
 * name in it. Two tables drive this: kFunctionNames gives the names and functionSlots the
 * addresses of the matching pointers, paired by position. loadModule either binds all of them or
 * unloads the library again and throws, so an open module has a complete set. freeModule closes
 * the library and sets the pointers back to null, after which loadModule may be called again.
 */
#include "plugin/script/LuaModule.h"

#include "system/Exception.h"
#include "system/FileName.h"
#include "system/LastError.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <stdexcept>

namespace Plugin {

namespace {

// The codes the loader's failures have always been reported with.
constexpr std::int32_t kLuaModuleNotFound = 126;
constexpr std::int32_t kLuaProcedureNotFound = 127;

constexpr const char* kLoadPlace = "Plugin::LuaModule::loadModule";

} // namespace

// Entry i must name the function whose pointer is slot i in functionSlots. The slots are untyped,
// so the compiler cannot notice two swapped entries, and calls would then reach the wrong
// function. Adding a function means changing both tables, the member and kFunctionCount together.
const char* const LuaModule::kFunctionNames[kFunctionCount] = {
    "luaL_checknumber", "luaL_checkinteger", "luaL_checklstring", "lua_pcall",       "lua_tolstring",
    "luaL_loadstring",  "lua_settop",        "luaL_register",     "luaL_openlibs",   "luaL_newstate",
    "lua_close",        "lua_pushnumber",    "lua_setfield",      "lua_pushnil",     "lua_getfield",
    "lua_tonumber",     "lua_tointeger",     "lua_pushinteger",   "lua_gettop",      "lua_createtable",
    "lua_pushboolean",  "lua_isnumber",      "lua_isstring",      "lua_sethook",     "luaL_error",
    "lua_settable",     "lua_type",          "lua_gettable",      "lua_pushstring",  "lua_pushlightuserdata",
    "lua_touserdata",   "lua_toboolean",     "lua_isuserdata",    "lua_newuserdata", "lua_next",
    "lua_objlen",       "lua_rawget",        "luaopen_base",      "luaopen_math",    "luaopen_string",
    "luaopen_table",    "lua_pushcclosure",  "lua_call",          "lua_checkstack",  "luaL_typerror",
    "lua_getallocf",    "lua_setallocf",
};

void LuaModule::loadModule(const std::wstring& moduleFile)
{
    // An open library is kept even if moduleFile names a different one; switching needs freeModule
    // first.
    if (module_.isOpen())
        return;
    System::Log::info(kLoadPlace, "load script module [%s]", System::toUtf8String(moduleFile).c_str());

    // A copy beside the program wins over the system's.
    std::wstring beside = L"%AppInstall%/" + moduleFile;
    System::FileName::expandVariable(beside);
    // The search for "%" looks at position 0 alone and so detects a variable that was not
    // expanded. If "%AppInstall%/x.so" becomes "/opt/app/x.so" and that file exists, the full path
    // is loaded; otherwise the bare "x.so" goes to the loader's own search.
    const std::string path = System::FileName::exists(beside) && beside.rfind(L"%", 0) != 0
                                 ? System::toUtf8String(beside)
                                 : System::toUtf8String(moduleFile);
    std::string error;
    if (!module_.tryLoad(path, error)) {
        System::setLastError(kLuaModuleNotFound);
        throw System::makeHResultException("LoadLibrary", kLoadPlace, System::hresultFromErrorCode(kLuaModuleNotFound),
                                           error);
    }

    // Bound in table order; the first missing name rejects the library.
    const auto slots = functionSlots();
    // Each successful lookup continues with the next name, so the code after the try block runs
    // for a failed lookup alone.
    for (int index = 0; index < kFunctionCount; ++index) {
        std::string missing;
        try {
            *slots[index] = module_.symbol(kFunctionNames[index]);
            continue;
        } catch (const std::runtime_error& failure) {
            // The text is copied because the exception object ends with the catch block, while the
            // clean-up and the new throw come after it.
            missing = failure.what();
        }
        // Also clears the pointers bound in earlier rounds, which would otherwise point into an
        // unloaded library. The error code is set after this call so that unloading cannot
        // overwrite it.
        freeModule();
        System::setLastError(kLuaProcedureNotFound);
        throw System::makeHResultException("GetProcAddress", kLoadPlace,
                                           System::hresultFromErrorCode(kLuaProcedureNotFound), missing);
    }
}

// Does nothing when no library is open. Lua states made through this module must be closed
// beforehand, as lua_close itself is gone afterwards.
void LuaModule::freeModule()
{
    if (!module_.isOpen())
        return;
    System::Log::info("Plugin::LuaModule::freeModule", "free script module");
    module_.close();
    clearFunctions();
}

// Returns addresses of this instance's own members, so the slots are valid as long as the instance
// lives. The casts rely on function pointers and void pointers having the same size and form, as
// dlsym does. A forgotten entry would leave a null slot at the end, which both loops over the
// table would dereference.
std::array<void**, LuaModule::kFunctionCount> LuaModule::functionSlots()
{
    return {
        reinterpret_cast<void**>(&luaL_checknumber),  reinterpret_cast<void**>(&luaL_checkinteger),
        reinterpret_cast<void**>(&luaL_checklstring), reinterpret_cast<void**>(&lua_pcall),
        reinterpret_cast<void**>(&lua_tolstring),     reinterpret_cast<void**>(&luaL_loadstring),
        reinterpret_cast<void**>(&lua_settop),        reinterpret_cast<void**>(&luaL_register),
        reinterpret_cast<void**>(&luaL_openlibs),     reinterpret_cast<void**>(&luaL_newstate),
        reinterpret_cast<void**>(&lua_close),         reinterpret_cast<void**>(&lua_pushnumber),
        reinterpret_cast<void**>(&lua_setfield),      reinterpret_cast<void**>(&lua_pushnil),
        reinterpret_cast<void**>(&lua_getfield),      reinterpret_cast<void**>(&lua_tonumber),
        reinterpret_cast<void**>(&lua_tointeger),     reinterpret_cast<void**>(&lua_pushinteger),
        reinterpret_cast<void**>(&lua_gettop),        reinterpret_cast<void**>(&lua_createtable),
        reinterpret_cast<void**>(&lua_pushboolean),   reinterpret_cast<void**>(&lua_isnumber),
        reinterpret_cast<void**>(&lua_isstring),      reinterpret_cast<void**>(&lua_sethook),
        reinterpret_cast<void**>(&luaL_error),        reinterpret_cast<void**>(&lua_settable),
        reinterpret_cast<void**>(&lua_type),          reinterpret_cast<void**>(&lua_gettable),
        reinterpret_cast<void**>(&lua_pushstring),    reinterpret_cast<void**>(&lua_pushlightuserdata),
        reinterpret_cast<void**>(&lua_touserdata),    reinterpret_cast<void**>(&lua_toboolean),
        reinterpret_cast<void**>(&lua_isuserdata),    reinterpret_cast<void**>(&lua_newuserdata),
        reinterpret_cast<void**>(&lua_next),          reinterpret_cast<void**>(&lua_objlen),
        reinterpret_cast<void**>(&lua_rawget),        reinterpret_cast<void**>(&luaopen_base),
        reinterpret_cast<void**>(&luaopen_math),      reinterpret_cast<void**>(&luaopen_string),
        reinterpret_cast<void**>(&luaopen_table),     reinterpret_cast<void**>(&lua_pushcclosure),
        reinterpret_cast<void**>(&lua_call),          reinterpret_cast<void**>(&lua_checkstack),
        reinterpret_cast<void**>(&luaL_typerror),     reinterpret_cast<void**>(&lua_getallocf),
        reinterpret_cast<void**>(&lua_setallocf),
    };
}

void LuaModule::clearFunctions()
{
    // Walks the same table as the binding, so a newly added function is cleared without a change
    // here.
    for (void** slot : functionSlots())
        *slot = nullptr;
}

} // namespace Plugin
