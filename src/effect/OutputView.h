#pragma once

// The placement of an object: what an output effect's getOutputView returns
// and what the render context carries while it walks a scope. Positions are
// pixels with the origin at the frame centre and y downwards; rotations are
// degrees; the centre is the pivot, subtracted before scaling. The frame
// buffer's size drives the default projection; the camera and group objects
// select the matrices of those controls (Render::RenderObject's placement
// matrices).

#include <cstdint>
#include <memory>

namespace Edit {
class Object;
}
namespace Media {
class RenderBuffer;
}
namespace Platform {
class GpuSampler;
}

namespace Effect {

struct OutputView {
    float positionX = 0.0f;
    float positionY = 0.0f;
    float positionZ = 0.0f;
    float rotationX = 0.0f;
    float rotationY = 0.0f;
    float rotationZ = 0.0f;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float scaleZ = 1.0f;
    float centerX = 0.0f;
    float centerY = 0.0f;
    float centerZ = 0.0f;
    float alpha = 1.0f;
    // The material's glossiness (the material filter writes percent / 100).
    float shine = 0.7f;
    // Blend mode index.
    std::int32_t blend = 0;
    // Sampler state the output binds; null for the output's own choice.
    const Platform::GpuSampler* sampler = nullptr;
    // Written by the camera option filter.
    std::uint8_t cullBackFaces = 0;
    std::int32_t orientation = 0;
    // The frame being drawn; borrowed from the request.
    Media::RenderBuffer* frameBuffer = nullptr;
    // The camera control object in force and the innermost group control
    // object in force; empty when none.
    std::shared_ptr<Edit::Object> cameraObject;
    std::shared_ptr<Edit::Object> groupObject;
};

} // namespace Effect
