#pragma once

// The drawing-resource service: the shared drawing objects of the program.
// So far it holds the GPU part: the built-in shader table and the sampler,
// blend and rasterizer state lists. It is made after the Direct3D service,
// whose device its shaders and states are made on, and released before it.
// Classes reach it through Resource::ShaderResource and
// Resource::ShaderStateResource.

#include "shader/BlendStateList.h"
#include "shader/RasterizerStateList.h"
#include "shader/SamplerStateList.h"
#include "shader/ShaderList.h"

namespace Resource {

class ResourceService {
public:
    // Loads the shader table; the state lists get their generators only.
    // A second service while one exists is refused.
    ResourceService();
    ~ResourceService();
    ResourceService(const ResourceService&) = delete;
    ResourceService& operator=(const ResourceService&) = delete;

    static ResourceService& Get();
    // The service that exists now, or null.
    static ResourceService* current();

    Shader::ShaderList shaderList;
    Shader::SamplerStateList samplerStateList;
    Shader::BlendStateList blendStateList;
    Shader::RasterizerStateList rasterizerStateList;
};

} // namespace Resource
