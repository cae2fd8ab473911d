/*
 * Ties each shader to the Direct3D service current at its construction.
 */
#include "media/ShaderBase.h"

#include "media/Direct3DService.h"

namespace Media {

ShaderBase::ShaderBase() : service(Direct3DService::current()) {}

ShaderBase::~ShaderBase() = default;

} // namespace Media
