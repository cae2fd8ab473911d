#pragma once

// The platform layer's own GPU passes, which carry formats GL cannot handle
// the way the editor sees them: packed YUY2 expanded to one texel per pixel,
// and writes into textures GL cannot render to, made through an image store.
// They run as compute programs on a texture unit and an image unit kept for
// them (the highest ones), so the state a GpuContext binds stays untouched.
// Callers need not hold the GPU lock; the passes take it.

#include <map>

namespace Platform {

class GpuDevice;
class GpuTexture;

namespace Internal {

// GL names of the programs, made on first use; owned by the device and
// deleted with its context.
struct Programs {
    unsigned expandYuy2 = 0;
    std::map<unsigned, unsigned> copyThroughImage; // destination internal format → program
    unsigned packTexels = 0;                       // the read-back pass (GpuReadBack.h)
    unsigned packFramebuffer = 0;                  // its framebuffer without attachments
    unsigned clearFramebuffer = 0;                 // texture clears (GpuTexture::clear)
    void release();
};

// Gives program back when it linked; otherwise deletes it and throws
// std::runtime_error "<step>() failed: <the link log>".
unsigned checkLinked(unsigned program, const char* step);

// Fills target (format Yuy2) from packed, a half-width RGBA8 texture whose
// texels are the pairs Y0, U, Y1, V: texel x of target becomes (U, Y, V, 1)
// with Y0 for even x and Y1 for odd x.
void expandYuy2(GpuTexture& target, const GpuTexture& packed);

// Writes every texel of source (as a shader samples it) into destination of
// the same size through an image store in destination's own format, then
// makes the writes visible.
void copyThroughImage(GpuTexture& destination, const GpuTexture& source);

} // namespace Internal
} // namespace Platform
