#pragma once

// The platform layer's own GPU passes, which carry formats GL cannot handle
// the way the editor sees them: packed YUY2 expanded to one texel per pixel,
// and writes into textures GL cannot render to, made through an image store.
// They run as compute programs on a texture unit and an image unit kept for
// them (the highest ones), so the state a GpuContext binds stays untouched.
// Callers need not hold the GPU lock; the passes take it.

#include <array>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string_view>
#include <utility>

namespace Platform {

class GpuDevice;
class GpuTexture;

namespace Internal {

// GL names of the programs, made on first use; owned by the device and
// deleted with its context.
struct Programs {
    unsigned expandYuy2 = 0;
    std::map<unsigned, unsigned> copyThroughImage; // destination internal format → program
    // The read-back pass (GpuReadBack.h), by texels per fragment / 2 × 8 +
    // conversion × 2 + order.
    std::array<unsigned, 24> packTexels{};
    unsigned packFramebuffer = 0;  // its framebuffer without attachments
    unsigned clearFramebuffer = 0; // texture clears (GpuTexture::clear)
    // The passes of releaseDriverHolds, their framebuffer without
    // attachments, and the gate its draws wait at: a word of a buffer
    // mapped for good (releaseGateWord), opened once every draw is handed
    // over.
    unsigned releaseDraw = 0;
    unsigned releaseDispatch = 0;
    unsigned releaseFramebuffer = 0;
    unsigned releaseGate = 0;
    std::uint32_t* releaseGateWord = nullptr;
    // Integer image copies (IntegerImageCopy): integer format → program.
    std::map<unsigned, unsigned> integerImageIn;
    // (integer format, destination internal format) → program.
    std::map<std::pair<unsigned, unsigned>, unsigned> integerImageOut;
    void release();
};

// The GL state of the context's drawing that the platform's own draws
// change (framebuffer, viewport, polygon mode, scissor and culling), saved
// when made and put back when destroyed. The caller holds the GPU lock.
class SavedDrawState {
public:
    SavedDrawState();
    ~SavedDrawState();
    SavedDrawState(const SavedDrawState&) = delete;
    SavedDrawState& operator=(const SavedDrawState&) = delete;

private:
    int framebuffer_ = 0;
    int viewport_[4] = {};
    int polygonMode_[2] = {};
    bool scissor_ = false;
    bool cull_ = false;
};

// Makes the software GPU let go of storage deleted while it still held it;
// other drivers need nothing (nothing is done there). The software GPU keeps the textures (and buffers) of its last passes - the
// last render target, the textures and images the last programs read, and
// everything its recent passes used, until it begins other passes in their
// slots - and a texture deleted meanwhile keeps its storage until then: a
// frame-sized texture deleted at the end of a frame would stay resident
// until the next frame had made its own beside it. Once the GPU has
// finished, a draw for each slot and a dispatch that bind nothing (one point
// into a framebuffer without attachments, each handed over at once, the
// draws held at a gate until the last is handed over, so that each takes a
// slot of its own) take their places; when a draw stopped waiting before
// the gate opened, the release is made again. Leaves the context's drawing
// state as it was. Called where storage goes (a texture's
// destructor among them), so it never throws: when its programs cannot be
// made the holds stay, and the storage goes with later passes, as it would
// without this call. The caller holds the GPU lock.
void releaseDriverHolds(GpuDevice& device) noexcept;

// A pause before each of a release's draws after the first, standing in for
// the thread that hands them over being held up on a busy machine, for
// tests; zero (the default) pauses not.
void setReleaseHandOverPause(std::chrono::milliseconds pause);

// Gives program back when it linked; otherwise deletes it and throws
// std::runtime_error "<step>() failed: <the link log>".
unsigned checkLinked(unsigned program, const char* step);

// Compiles a vertex and a fragment stage, each from the texts given in
// order, and links them into a program; throws as checkLinked does.
unsigned buildDrawProgram(std::initializer_list<const char*> vertex, std::initializer_list<const char*> fragment);

// Fills target (format Yuy2) from packed, a half-width RGBA8 texture whose
// texels are the pairs Y0, U, Y1, V: texel x of target becomes (U, Y, V, 1)
// with Y0 for even x and Y1 for odd x.
void expandYuy2(GpuTexture& target, const GpuTexture& packed);

// Writes every texel of source (as a shader samples it) into destination of
// the same size through an image store in destination's own format, then
// makes the writes visible.
void copyThroughImage(GpuTexture& destination, const GpuTexture& source);

// Integer images (RWTexture2D<uint>, <int>, <uint4>...) over the program's
// textures, which are in float or normalised formats: GL reads and writes an
// image only in the format its variable declares, and image atomics only in
// r32ui and r32i. So a dispatch runs such an image on a copy in the declared
// integer format, made from the texture's values (converted as HLSL converts
// a float to an integer: toward zero, and negative values to 0 for unsigned
// formats), and writes the copy's values back into the texture's channels
// that the integer format has (r, rg or rgba; the others stay) afterwards.
// The GPU lock must be held from the copy's making to its end.
class IntegerImageCopy {
public:
    // The integer GL internal format a copy can have, by its GLSL layout
    // qualifier ("r32ui", "rg32ui", "rgba32ui" and their signed kinds); 0 for
    // any other.
    static unsigned formatOfQualifier(std::string_view qualifier);

    // Copies texture into a new texture of the integer format.
    IntegerImageCopy(GpuTexture& texture, unsigned integerFormat);
    // Deletes the copy (without writing it back).
    ~IntegerImageCopy();
    IntegerImageCopy(const IntegerImageCopy&) = delete;
    IntegerImageCopy& operator=(const IntegerImageCopy&) = delete;

    unsigned nativeHandle() const { return copy_; }
    unsigned integerFormat() const { return integerFormat_; }
    GpuTexture& texture() const { return texture_; }
    // Writes the copy's values back into the texture and makes them visible.
    void writeBack();

private:
    GpuTexture& texture_;
    unsigned integerFormat_;
    unsigned copy_ = 0;
};

} // namespace Internal
} // namespace Platform
