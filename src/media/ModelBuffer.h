#pragma once

// A 3-D model in memory: one group of triangles per material run of an OBJ
// file, each with its colour, opacity and optional texture file. A model is
// immutable once loaded, held by shared pointer and read by several render
// tasks without locks.
//
// Loading needs no GPU; drawing (createVertexLists) runs on the thread that
// holds the GPU lock, like every other draw.

#include "media/ComResource.h"
#include "media/Direct3DService.h"

#include <memory>
#include <string>
#include <vector>

namespace Render {
class RenderObject;
}

namespace Media {

// One vertex of a loaded model, 32-bit floats in this order.
struct ModelVertex {
    float x, y, z;    // position
    float u, v;       // texture coordinates
    float nx, ny, nz; // normal
};
static_assert(sizeof(ModelVertex) == 32);

class ModelBuffer {
public:
    struct Group {
        // Three per triangle.
        std::vector<ModelVertex> vertices;
        // Full path of the texture file; empty when the group has none.
        std::wstring texturePath;
        float colour[3] = {0.5f, 0.5f, 0.5f};
        float alpha = 1.0f;
        // One model unit becomes 100 pixels at zoom 1.
        float scale[3] = {100.0f, 100.0f, 100.0f};
        // Entry 2 of the sampler-state list (linear, wrap), null without a
        // drawing-resource service. The GL sampler object itself is made on
        // the first draw, under the GPU lock, not on the loading thread.
        ComResource<SamplerState>* sampler = nullptr;
    };

    // True when the extension (lower-cased) is "obj".
    static bool canLoadFile(const std::wstring& path);
    // The model of an "obj" file; an empty pointer for any other extension
    // and for every load that fails (the error is logged where it is built,
    // except the standard conversion and lookup errors, which are not).
    // adjustCoordinates mirrors the model in depth (the 3-D model input's
    // check item "座標系を調整").
    static std::shared_ptr<ModelBuffer> loadFromFile(const std::wstring& path, bool adjustCoordinates);

    // Draws every non-empty group with the object's output effect: a
    // textured list when the group's texture loads, else a coloured one.
    // Works on its own copy of the render context.
    void createVertexLists(Render::RenderObject object) const;

    // In file order.
    std::vector<Group> groups;
};

} // namespace Media
