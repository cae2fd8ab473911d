#pragma once

// The input signature of a compiled module (inside the platform layer
// only). D3D keeps every declared input in the signature, used or not, and
// the quad drawers and input layouts are chosen from it. The optimizer
// removes inputs the shader never reads, so the inputs are read before it
// runs and declared again in the final module.

#include "platform/HlslCompiler.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Platform::Internal {

class SpirvEditor;

enum class ScalarKind {
    Float,
    SInt,
    UInt,
    Bool,
    Other, // matrices, arrays, structs, other widths: not declared again
};

struct SignatureInput {
    std::uint32_t variable = 0;
    std::string semantic; // the HLSL semantic as the front end recorded it (upper case)
    bool builtIn = false;
    std::uint32_t builtInKind = 0;
    int location = -1;
    std::vector<std::uint32_t> interpolation; // Flat, NoPerspective, Centroid, Sample
    ScalarKind kind = ScalarKind::Other;
    int components = 0;
};

// The first entry point's instruction index; npos-like size when there is none.
std::size_t entryPointIndex(const SpirvEditor& editor);

// The Input variables of the first entry point, in the order of its
// interface (the order of declaration).
std::vector<SignatureInput> signatureInputs(const SpirvEditor& editor);

// Declares again the inputs of `declared` (read before optimising) that the
// final module lacks, and puts the entry point's inputs back in their
// declared order. Unused inputs cost nothing in the GLSL.
void restoreInputSignature(SpirvEditor& editor, const std::vector<SignatureInput>& declared, GpuShaderStage stage);

HlslStageInput stageInputOf(const SignatureInput& input);

GpuShaderStage stageOfExecutionModel(std::uint32_t model);

} // namespace Platform::Internal
