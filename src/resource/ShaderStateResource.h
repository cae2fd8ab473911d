#pragma once

// Mix-in base of the classes that bind GPU states: holds the sampler, blend
// and rasterizer state lists of the drawing-resource service that exists
// when the object is made (null when there is none).

namespace Shader {
class BlendStateList;
class RasterizerStateList;
class SamplerStateList;
} // namespace Shader

namespace Resource {

class ShaderStateResource {
protected:
    ShaderStateResource();

public:
    Shader::SamplerStateList* samplerStateList;
    Shader::BlendStateList* blendStateList;
    Shader::RasterizerStateList* rasterizerStateList;
};

} // namespace Resource
