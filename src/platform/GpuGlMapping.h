#pragma once

// GL enumerants of the platform's GPU state descriptions, shared by the
// files of the platform layer that issue the state.

#include "platform/GpuProgram.h"

namespace Platform {

unsigned glBlendFactorOf(GpuBlendFactor factor);
unsigned glBlendEquationOf(GpuBlendOp op);

} // namespace Platform
