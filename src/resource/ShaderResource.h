#pragma once

// Mix-in base of the classes that draw with the built-in shaders: holds the
// shader table of the drawing-resource service that exists when the object
// is made (null when there is none).

namespace Shader {
class ShaderList;
}

namespace Resource {

class ShaderResource {
protected:
    ShaderResource();

public:
    Shader::ShaderList* shaderList;
};

} // namespace Resource
