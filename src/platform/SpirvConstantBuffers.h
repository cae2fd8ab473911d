#pragma once

// Constant buffers of a compiled module (inside the platform layer only):
// D3D's byte layout, the rewriting that lets SPIRV-Cross flatten every buffer
// into a vec4 array, and the buffers as reflection lists them.

#include "platform/HlslCompiler.h"

#include <set>
#include <string>
#include <vector>

namespace Platform::Internal {

class SpirvEditor;

// Lays the members of every constant buffer out again by D3D's packing,
// except in the buffers named in placedBlocks, whose members the HLSL places
// itself with packoffset.
void layOutConstantBuffers(SpirvEditor& editor, const std::set<std::string>& placedBlocks);

// Rewrites the constant buffers and their loads so that SPIRV-Cross can
// flatten each into a vec4 array: integer members stored as floats of the
// same bits, loads of arrays and structs split into loads of their parts.
void makeConstantBuffersFlattenable(SpirvEditor& editor);

// Puts the buffer the front end makes of global variables ("$Global") at
// register b0, as D3D does, unless another buffer is declared there: a
// caller's constants for b0 (a script's, above all) must reach globals that
// no cbuffer holds. The front end's automatic numbering puts it after the
// other resources instead.
void bindGlobalsAtRegister0(SpirvEditor& editor);

// The constant buffers with their variables at their HLSL offsets, in
// register order.
std::vector<HlslConstantBuffer> constantBuffersOf(SpirvEditor& editor);

} // namespace Platform::Internal
