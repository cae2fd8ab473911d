#pragma once

// The drawing-resource service: the shared drawing objects of the program,
// made once at start-up (after the Direct3D service, whose device its shaders
// and states are made on, and the Direct2D service) and released before
// them. Most members are made on first use; the constructor installs their
// generators. The figure list is the installed figure set of the figure
// and mask items while the service exists.
//
// Members are made in the order they are declared and released in reverse;
// a failure while making one releases those already made.
//
// Classes reach it through the mix-ins Resource::FontResource,
// StrokeStyleResource, FigureResource, TransitionResource, ShaderResource and
// ShaderStateResource.

#include "resource/DrawingResource.h"
#include "shader/BlendStateList.h"
#include "shader/RasterizerStateList.h"
#include "shader/SamplerStateList.h"
#include "shader/ShaderList.h"

namespace Resource {

class ResourceService {
public:
    // Builds the members in order, then fills the figure list and then the
    // transition list. A second service while one exists is refused.
    ResourceService();
    ~ResourceService();
    ResourceService(const ResourceService&) = delete;
    ResourceService& operator=(const ResourceService&) = delete;

    static ResourceService& Get();
    // The service that exists now, or null.
    static ResourceService* current();

    StrokeStyleList strokeStyleList;
    TextFormatList textFormatList;
    FigurePathList figurePathList;
    Shader::SamplerStateList samplerStateList;
    Shader::BlendStateList blendStateList;
    Shader::RasterizerStateList rasterizerStateList;
    Shader::ShaderList shaderList;
    GdiFontList gdiFontList;
    FigureList figureList;
    TransitionList transitionList;
    // 256 × 256 R32_FLOAT textures made on the first request.
    LazyResourceBuffer permutationTexture;
    LazyResourceBuffer noiseTexture;
};

} // namespace Resource
