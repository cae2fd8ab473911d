#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace Platform {

class GpuContext;

// What long work on a large texture (a fill, a read-back, a copy of whole
// rows) asks between two of its pieces: whether it is still wanted, and how
// much one piece holds. The drawing code makes one for each such piece of
// work of a frame (GpuDevice::setPieceGateMaker); outside a frame's work
// there is none and the work is done as before, in as few calls as the
// transfer limit allows.
class GpuPieceGate {
public:
    virtual ~GpuPieceGate() = default;
    // Called between two pieces, with the GPU lock held: false once nobody
    // wants the work any more; the rest is then left undone.
    virtual bool goOn() = 0;
    // The bytes one piece fills, reads or copies at most (at least one row).
    virtual std::uint64_t pieceBytes() const = 0;
};

namespace Internal {
struct Programs;
}

// What the device found on the GL context; start-up checks these before it
// relies on them.
struct GpuCapabilities {
    int majorVersion = 0;
    int minorVersion = 0;
    std::string version;             // GL_VERSION
    std::string renderer;            // GL_RENDERER
    std::string vendor;              // GL_VENDOR
    bool robustAccess = false;       // the context was made with robust buffer access
    bool dualSourceBlending = false; // at least one dual-source draw buffer
    bool clipControl = false;        // glClipControl (upper-left origin, depth 0..1)
    bool computeShaders = false;
    bool imageLoadStore = false;
    bool shaderInt64 = false; // GL_ARB_gpu_shader_int64: 64-bit integers in shaders
    // The software GPU (Mesa's llvmpipe), which keeps what its last passes
    // used in its pass slots (Internal::releaseDriverHolds).
    bool softwarePassSlots = false;
    int maxTextureSize = 0;   // texels per side
    int maxTextureUnits = 0;  // combined texture image units
    int maxImageUnits = 0;
    int maxDualSourceDrawBuffers = 0;
    // Thread groups one dispatch may run along x, y and z.
    std::array<int, 3> maxComputeGroupCount{};

    // The editor needs textures of at least this many texels per side.
    static constexpr int requiredTextureSize = 16384;
    bool meetsRequirements() const;
};

// Running totals of the GPU work of the process, for the benches: passes
// (draws and dispatches), render-target binds, texture uploads, read-backs to
// memory and texture-to-texture copies; and the texels those touch: passTexels
// the texels the passes may write (a draw's viewport, cut to its scissor
// rectangle; a dispatch's written images), fillTexels those written by
// clears and copies; and the textures given new storage (not storage kept
// from a released texture). Divided by a frame's texels they give a frame's work in
// full-frame passes. Counted with relaxed atomics at the GL calls, so they
// cost nothing worth measuring.
struct GpuCounters {
    std::uint64_t passes = 0;
    std::uint64_t targetBinds = 0;
    std::uint64_t uploads = 0;
    std::uint64_t readBacks = 0;
    std::uint64_t copies = 0;
    std::uint64_t passTexels = 0;
    std::uint64_t fillTexels = 0;
    std::uint64_t newStorage = 0;
};

// One EGL display and one OpenGL 4.5 core context, made without a surface.
// GL is used by one thread at a time: a thread holds a GpuDevice::Lock while
// it creates, uploads, draws or reads back, which makes the context current
// on that thread.
class GpuDevice {
public:
    // Throws std::runtime_error naming the failed call when there is no EGL
    // display or no 4.5 core context.
    GpuDevice();
    ~GpuDevice();
    GpuDevice(const GpuDevice&) = delete;
    GpuDevice& operator=(const GpuDevice&) = delete;

    const GpuCapabilities& capabilities() const { return capabilities_; }

    // The totals since the start or the last reset.
    static GpuCounters getCounters();
    static void resetCounters();
    enum class Count { Pass, TargetBind, Upload, ReadBack, Copy, PassTexels, FillTexels, NewStorage };
    static void count(Count what, std::uint64_t amount = 1);

    // For the benches that weigh how long one pass holds the GPU: while pass
    // timing is on, every pass (draw or dispatch) waits for the GPU to finish
    // what came before it and for itself, and the longest time a pass took
    // is kept. Off by default, when a pass costs one relaxed load more.
    static void setPassTiming(bool on);
    // The longest pass since the last call (or since timing was turned on),
    // in nanoseconds; starts again from 0.
    static std::uint64_t takeLongestPassNanoseconds();
    // Times one pass where it is given to GL; the caller holds the GPU lock.
    class PassTimer {
    public:
        PassTimer();
        ~PassTimer();
        PassTimer(const PassTimer&) = delete;
        PassTimer& operator=(const PassTimer&) = delete;

    private:
        std::int64_t start_ = -1; // steady-clock nanoseconds, -1 when not timing
    };

    // The GPU lock. Takes the device's mutex and makes the context current on
    // the calling thread; re-entrant on that thread. When the outermost lock
    // of the thread ends the context is released (made current nowhere) and
    // the mutex is freed, so another thread may take it.
    class Lock {
    public:
        explicit Lock(GpuDevice& device);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        GpuDevice& device_;
    };

    // True while the calling thread holds the GPU lock of this device.
    bool isLockedByThisThread() const;

    // Waits until every command given so far has been carried out (for
    // timings: GL runs the commands after the calls return).
    void finish();
    // Hands every command given so far to the GPU without waiting for them.
    void flush();

    // Long work on large textures is cut into pieces through the gates the
    // maker gives (GpuPieceGate); it gives none (null) for work that is
    // never to stop early. Set by the drawing code before any such work;
    // without a maker no work is cut. The caller of makePieceGate holds the
    // GPU lock.
    using PieceGateMaker = std::function<std::unique_ptr<GpuPieceGate>()>;
    void setPieceGateMaker(PieceGateMaker maker) { pieceGateMaker_ = std::move(maker); }
    std::unique_ptr<GpuPieceGate> makePieceGate() const
    {
        return pieceGateMaker_ ? pieceGateMaker_() : nullptr;
    }

    // Programs of the platform layer's own passes (GpuInternalPass.h); the
    // caller holds the GPU lock.
    Internal::Programs& internalPrograms();

    // The device's drawing context while one exists (it registers itself),
    // so that GPU objects going away can be unbound from it.
    GpuContext* context() const { return context_; }
    void setContext(GpuContext* context) { context_ = context; }

    // Storage of released textures, kept for textures of the same size and
    // format made later: a new texture's storage is allocated and zeroed by
    // the driver (page by page on the software GPU, which costs more than the
    // passes of a frame), while a kept one only needs a clear. At most
    // kKeptTextureBytes are kept, the oldest released first deleted. The
    // caller holds the GPU lock. takeTexture gives 0 when none fits.
    static constexpr std::uint64_t kKeptTextureBytes = 128ull << 20;
    // Another limit than kKeptTextureBytes (benches weighing memory against
    // speed); kept storage beyond it is deleted at once.
    void setKeptTextureLimit(std::uint64_t bytes);
    std::uint64_t getKeptTextureLimit();
    unsigned takeTexture(int width, int height, int format);
    void keepTexture(unsigned name, int width, int height, int format, std::uint64_t bytes);
    // Deletes a released texture's storage at once. Storage of at least
    // kReleasedHoldBytes is given back to the system at once too, not when
    // later passes happen to replace it in the driver's pipeline
    // (Internal::releaseDriverHolds): a frame-sized texture would otherwise
    // stay resident beside the next frame's.
    static constexpr std::uint64_t kReleasedHoldBytes = 32ull << 20;
    void deleteTexture(unsigned name, std::uint64_t bytes);

    // Bytes of texture storage of the process: held by live textures, and
    // kept for reuse (both included in the first). For the benches' memory
    // figures.
    static std::uint64_t getTextureBytes();
    static std::uint64_t getKeptTextureBytes();
    // Called by GpuTexture when storage is made or finally deleted.
    static void countTextureBytes(std::int64_t change);

    // Buffers the CPU reads while they stay mapped (read-backs that do not
    // wait, GpuReadBack.h): released ones are kept, at most
    // kKeptReadBackBuffers and at most the kept-texture limit in bytes, for
    // the next read-back of the same size, since new storage is zeroed page
    // by page on the software GPU. Both may be called without the GPU lock:
    // takeMappedBuffer takes it when GL is needed (a new buffer, or deleting
    // those dropped since), keepMappedBuffer never does, so a read-back can
    // be given back while another thread holds the lock and waits for it.
    // The buffers it drops are deleted by whichever thread next takes a
    // buffer or releases the GPU lock. A new buffer the system has no memory
    // for is refused (std::bad_alloc).
    struct MappedBuffer {
        unsigned name = 0;
        std::size_t size = 0;
        const std::uint8_t* data = nullptr;
    };
    static constexpr std::size_t kKeptReadBackBuffers = 4;
    MappedBuffer takeMappedBuffer(std::size_t size);
    void keepMappedBuffer(const MappedBuffer& buffer);
    // Bytes of the read-back buffers kept now.
    std::uint64_t getKeptReadBackBytes();

private:
    friend class GpuFence;
    struct Egl;
    void acquire();
    void release();
    void initializeContextState();

    struct KeptTexture {
        unsigned name;
        int width;
        int height;
        int format;
        std::uint64_t bytes;
    };
    // Deletes the oldest kept storage until the rest fits the limit.
    void deleteKeptBeyondLimit();
    std::deque<KeptTexture> keptTextures_; // oldest released first
    std::uint64_t keptBytes_ = 0;
    // Read without the GPU lock by keepMappedBuffer.
    std::atomic<std::uint64_t> keptLimit_{kKeptTextureBytes};
    std::mutex mappedBuffersMutex_;
    std::deque<MappedBuffer> mappedBuffers_;        // oldest released first
    std::uint64_t keptMappedBytes_ = 0;             // their sizes
    std::deque<MappedBuffer> droppedMappedBuffers_; // beyond the limits, deleted by the next take or lock release
    std::atomic<bool> mappedBuffersDropped_{false};
    // Deletes the dropped buffers; the caller holds the GPU lock.
    void deleteDroppedMappedBuffers();

    std::unique_ptr<Egl> egl_;
    std::unique_ptr<Internal::Programs> internalPrograms_;
    PieceGateMaker pieceGateMaker_;
    GpuContext* context_ = nullptr;
    GpuCapabilities capabilities_;
    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    int lockDepth_ = 0; // changed only by the owning thread
};

// A point in the device's command stream: made behind every command given
// so far, which it flushes, and waited for on any thread without the GPU
// lock, so a thread can wait for the GPU while others keep drawing.
class GpuFence {
public:
    // Takes the GPU lock. Throws std::runtime_error when no fence can be made.
    explicit GpuFence(GpuDevice& device);
    ~GpuFence();
    GpuFence(const GpuFence&) = delete;
    GpuFence& operator=(const GpuFence&) = delete;

    // True once the commands before the fence have been carried out; false
    // when the timeout passed first. Throws std::runtime_error when the wait
    // itself fails.
    bool wait(std::chrono::nanoseconds timeout) const;

private:
    GpuDevice& device_;
    void* sync_ = nullptr;
};

} // namespace Platform
