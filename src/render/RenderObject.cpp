#include "render/RenderObject.h"

namespace Render {

void RenderObject::drawOutput(RenderObject& object, int /*unused*/, Media::ResourceBuffer* image)
{
    if (!image && !object.vertexList)
        return;
    if (!object.target || !object.outputVideo)
        return;
    object.outputVideo(object, *object.target, image);
}

} // namespace Render
