#pragma once

// The script functions for everyday arithmetic and queries, as Lua C
// functions. LuaInstance's function tables enter each through
// callProtected, after checking what the function needs of the run (render
// object or movement); they act on the active LuaInstance and call Lua
// through the active function table.
//
// So far: the bit functions (OR, AND, XOR, SHIFT) on the low 32 bits, the
// colour packing RGB and HSV with their fading forms, rand (the seeded hash
// generator), rotation, mes, debug_print, obj.getinfo, obj.interpolation,
// obj.getpoint (movement runs) and obj.getvalue (effect runs).

#include "plugin/script/LuaModule.h"

#include <cstdint>
#include <vector>

namespace Plugin {

// The numbers of the Lua array at a stack index of the active run, each as
// a 32-bit float: nil gives none; a table is walked with lua_next (array
// part in order, then the other keys), every value through the number
// check, so a value that is no number raises Lua's argument error. Any
// other value raises Lua's argument error "table expected" (walking it as
// a table would read foreign memory).
std::vector<float> getLuaFloatArray(Lua::lua_State* state, int index);

} // namespace Plugin

namespace Plugin::LuaFunctions {

int bitOr(Lua::lua_State* state);
int bitAnd(Lua::lua_State* state);
int bitXor(Lua::lua_State* state);
int bitShift(Lua::lua_State* state);
int rgb(Lua::lua_State* state);
int hsv(Lua::lua_State* state);
int mes(Lua::lua_State* state);
int rand(Lua::lua_State* state);
int rotation(Lua::lua_State* state);
int debugPrint(Lua::lua_State* state);
int getInfo(Lua::lua_State* state);
int interpolation(Lua::lua_State* state);
int getPoint(Lua::lua_State* state);
int getValue(Lua::lua_State* state);

// rand's draw: lo + (hash of seed and frame) mod (hi - lo + 1), the width
// taken in 64 bits so every 32-bit range keeps its results in [lo, hi].
std::int32_t drawRandom(std::int32_t a, std::int32_t b, std::int32_t seed, std::int32_t frame);

} // namespace Plugin::LuaFunctions
