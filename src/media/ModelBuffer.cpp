#include "media/ModelBuffer.h"

#include "cache/CacheService.h"
#include "media/ModelLoaderObj.h"
#include "media/ResourceBuffer.h"
#include "media/VertexList.h"
#include "render/RenderObject.h"
#include "system/FileName.h"

#include <exception>

namespace Media {

bool ModelBuffer::canLoadFile(const std::wstring& path)
{
    return System::FileName::getFileExtension(path) == L"obj";
}

std::shared_ptr<ModelBuffer> ModelBuffer::loadFromFile(const std::wstring& path, bool adjustCoordinates)
{
    if (!canLoadFile(path))
        return nullptr;
    try {
        ModelLoaderObj loader;
        return loader.loadFromFile(path, adjustCoordinates);
    } catch (const std::exception&) {
        // The program's errors were logged where they were built; the
        // standard conversion and lookup errors are not logged.
        return nullptr;
    }
}

void ModelBuffer::createVertexLists(Render::RenderObject object) const
{
    // The context's zoom and opacity are its view's scale and alpha, which
    // the output starts from (the basic scale and transparency filters
    // multiply the same fields).
    const float zoom[3] = {object.scaleX, object.scaleY, object.scaleZ};
    const float opacity = object.alpha;
    Cache::CacheService* cache = Cache::CacheService::current();
    for (const Group& group : groups) {
        std::shared_ptr<ResourceBuffer> texture;
        if (!group.texturePath.empty() && cache)
            texture = cache->getVramCache().getResourceBuffer(group.texturePath);

        object.vertexList.reset();
        std::shared_ptr<VertexList> list;
        if (texture) {
            auto textured = std::make_shared<VertexListTrianglePosUvNorm>();
            textured->vertices.reserve(group.vertices.size());
            for (const ModelVertex& v : group.vertices)
                textured->vertices.push_back({v.x, v.y, v.z, v.nx, v.ny, v.nz, v.u, v.v, 1.0f, 0.0f});
            list = textured;
        } else {
            auto coloured = std::make_shared<VertexListTrianglePosColorNorm>();
            coloured->vertices.reserve(group.vertices.size());
            for (const ModelVertex& v : group.vertices)
                coloured->vertices.push_back(
                    {v.x, v.y, v.z, v.nx, v.ny, v.nz, group.colour[0], group.colour[1], group.colour[2], group.alpha});
            list = coloured;
        }
        object.vertexList = list;

        if (!list->isEmpty()) {
            object.sampler = group.sampler ? group.sampler->createResource() : nullptr;
            object.scaleX = zoom[0] * group.scale[0];
            object.scaleY = zoom[1] * group.scale[1];
            object.scaleZ = zoom[2] * group.scale[2];
            // The group's alpha is applied once: a coloured group carries it
            // in every vertex, a textured one (vertex alpha 1) in the opacity.
            object.alpha = texture ? opacity * group.alpha : opacity;
            object.drawOutput(texture.get());
        }
        texture.reset();
    }
    object.vertexList.reset();
    object.sampler = nullptr;
    object.scaleX = zoom[0];
    object.scaleY = zoom[1];
    object.scaleZ = zoom[2];
    object.alpha = opacity;
}

} // namespace Media
