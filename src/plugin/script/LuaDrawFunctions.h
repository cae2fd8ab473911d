#pragma once

// obj.draw and obj.drawpoly: the object image drawn again with offsets, and
// polygons textured with it or coloured per vertex, onto the frame through
// the object's own output stage or into the draw target (the "tempbuffer")
// through drawWithOutputTransform. A draw onto the frame sets the run's
// draw state, so the object is not drawn once more after the script.
//
// Each function is the body of its obj table entry, run through
// LuaInstance::callProtected on the script's thread, which holds the GPU
// device while the object renders.

#include <memory>

namespace Effect {
struct OutputView;
}
namespace Lua {
struct lua_State;
}
namespace Media {
class ResourceBuffer;
class VertexList;
} // namespace Media
namespace Render {
class RenderObject;
}

namespace Plugin {

int objDraw(Lua::lua_State* state);
int objDrawPoly(Lua::lua_State* state);

// Draws image (or the vertex list) into target with the placement of view,
// through the output stage of the object's scene-change script when the
// current object is one, else through the chain's standard output; any
// other output draws nothing.
void drawWithOutputTransform(Render::RenderObject& object, const Effect::OutputView& view,
                             Media::ResourceBuffer& target, Media::ResourceBuffer* image,
                             const std::shared_ptr<Media::VertexList>& vertices);

} // namespace Plugin
