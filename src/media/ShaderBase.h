#pragma once

// Base of the pixel and compute shaders: the Direct3D service they are made
// on (the one that exists when the shader is made).

namespace Media {

class Direct3DService;

class ShaderBase {
public:
    ShaderBase();
    virtual ~ShaderBase();
    ShaderBase(const ShaderBase&) = delete;
    ShaderBase& operator=(const ShaderBase&) = delete;

    Direct3DService* service;
};

} // namespace Media
