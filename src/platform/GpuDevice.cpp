#include "platform/GpuDevice.h"

#include "platform/GpuInternalPass.h"
#include "platform/SystemMemory.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glcorearb.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

namespace Platform {

struct GpuDevice::Egl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint vertexArray = 0;
};

namespace {

// Failures of the platform calls that bring the device up. The text names the
// failed call; the system's exception builders take over these throw sites.
[[noreturn]] void throwCallFailed(const char* call)
{
    throw std::runtime_error(fmt::format("{}() failed.", call));
}

bool hasExtension(const char* extensions, std::string_view name)
{
    if (!extensions)
        return false;
    std::string_view list(extensions);
    for (std::size_t start = 0; start < list.size();) {
        auto end = list.find(' ', start);
        if (end == std::string_view::npos)
            end = list.size();
        if (list.substr(start, end - start) == name)
            return true;
        start = end + 1;
    }
    return false;
}

// eglInitialize is not counted by EGL: the display stays initialised while
// any device uses it and is terminated with the last one.
std::mutex displayMutex;
int displayUsers = 0;

std::string glString(GLenum name)
{
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text ? text : "";
}

GLint glInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

bool GpuCapabilities::meetsRequirements() const
{
    bool version45 = majorVersion > 4 || (majorVersion == 4 && minorVersion >= 5);
    return version45 && dualSourceBlending && clipControl && computeShaders && imageLoadStore &&
           maxTextureSize >= requiredTextureSize;
}

namespace {
struct Counters {
    std::atomic<std::uint64_t> values[8] = {};
    std::atomic<std::int64_t> textureBytes{0};
    std::atomic<std::int64_t> keptTextureBytes{0};
};
Counters& counters()
{
    static Counters instance;
    return instance;
}
} // namespace

GpuCounters GpuDevice::getCounters()
{
    auto& values = counters().values;
    auto read = [&](Count what) { return values[static_cast<int>(what)].load(std::memory_order_relaxed); };
    return {read(Count::Pass), read(Count::TargetBind), read(Count::Upload),     read(Count::ReadBack),
            read(Count::Copy), read(Count::PassTexels), read(Count::FillTexels), read(Count::NewStorage)};
}

void GpuDevice::resetCounters()
{
    for (auto& value : counters().values)
        value.store(0, std::memory_order_relaxed);
}

void GpuDevice::count(Count what, std::uint64_t amount)
{
    counters().values[static_cast<int>(what)].fetch_add(amount, std::memory_order_relaxed);
}

namespace {
std::atomic<bool> passTiming{false};
std::atomic<std::uint64_t> longestPass{0};

std::int64_t steadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

void GpuDevice::setPassTiming(bool on)
{
    if (on)
        longestPass.store(0, std::memory_order_relaxed);
    passTiming.store(on, std::memory_order_relaxed);
}

std::uint64_t GpuDevice::takeLongestPassNanoseconds()
{
    return longestPass.exchange(0, std::memory_order_relaxed);
}

GpuDevice::PassTimer::PassTimer()
{
    if (!passTiming.load(std::memory_order_relaxed))
        return;
    // The work given before this pass is not its own.
    glFinish();
    start_ = steadyNanoseconds();
}

GpuDevice::PassTimer::~PassTimer()
{
    if (start_ < 0)
        return;
    glFinish();
    const auto took = static_cast<std::uint64_t>(std::max<std::int64_t>(steadyNanoseconds() - start_, 0));
    std::uint64_t longest = longestPass.load(std::memory_order_relaxed);
    while (took > longest && !longestPass.compare_exchange_weak(longest, took, std::memory_order_relaxed)) {
    }
}

std::uint64_t GpuDevice::getTextureBytes()
{
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, counters().textureBytes.load()));
}

std::uint64_t GpuDevice::getKeptTextureBytes()
{
    return static_cast<std::uint64_t>(std::max<std::int64_t>(0, counters().keptTextureBytes.load()));
}

void GpuDevice::countTextureBytes(std::int64_t change)
{
    counters().textureBytes.fetch_add(change, std::memory_order_relaxed);
}

GpuDevice::GpuDevice() : egl_(std::make_unique<Egl>()), internalPrograms_(std::make_unique<Internal::Programs>())
{
    // Surfaceless: no window system is needed; textures are the only targets.
    egl_->display = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (egl_->display == EGL_NO_DISPLAY)
        throwCallFailed("eglGetPlatformDisplay");
    {
        std::lock_guard guard(displayMutex);
        EGLint major = 0;
        EGLint minor = 0;
        if (!eglInitialize(egl_->display, &major, &minor))
            throwCallFailed("eglInitialize");
        ++displayUsers;
    }
    try {
        if (!eglBindAPI(EGL_OPENGL_API))
            throwCallFailed("eglBindAPI");
        const char* extensions = eglQueryString(egl_->display, EGL_EXTENSIONS);
        if (!hasExtension(extensions, "EGL_KHR_surfaceless_context"))
            throwCallFailed("eglQueryString(EGL_KHR_surfaceless_context)");

        EGLConfig config = EGL_NO_CONFIG_KHR;
        if (!hasExtension(extensions, "EGL_KHR_no_config_context")) {
            const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
            EGLint count = 0;
            if (!eglChooseConfig(egl_->display, configAttributes, &config, 1, &count) || count < 1)
                throwCallFailed("eglChooseConfig");
        }

        // Robust access keeps out-of-range buffer reads harmless; a driver
        // that refuses it still gets a context, and capabilities say so.
        for (bool robust : {true, false}) {
            const EGLint contextAttributes[] = {
                EGL_CONTEXT_MAJOR_VERSION,
                4,
                EGL_CONTEXT_MINOR_VERSION,
                5,
                EGL_CONTEXT_OPENGL_PROFILE_MASK,
                EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                EGL_CONTEXT_OPENGL_ROBUST_ACCESS,
                robust ? EGL_TRUE : EGL_FALSE,
                EGL_NONE,
            };
            egl_->context = eglCreateContext(egl_->display, config, EGL_NO_CONTEXT, contextAttributes);
            if (egl_->context != EGL_NO_CONTEXT)
                break;
        }
        if (egl_->context == EGL_NO_CONTEXT)
            throwCallFailed("eglCreateContext");

        initializeContextState();
    } catch (...) {
        if (egl_->context != EGL_NO_CONTEXT)
            eglDestroyContext(egl_->display, egl_->context);
        std::lock_guard guard(displayMutex);
        if (--displayUsers == 0)
            eglTerminate(egl_->display);
        throw;
    }
}

GpuDevice::~GpuDevice()
{
    {
        Lock lock(*this);
        for (const MappedBuffer& kept : mappedBuffers_)
            glDeleteBuffers(1, &kept.name);
        mappedBuffers_.clear();
        for (const MappedBuffer& dropped : droppedMappedBuffers_)
            glDeleteBuffers(1, &dropped.name);
        droppedMappedBuffers_.clear();
        for (const KeptTexture& kept : keptTextures_) {
            glDeleteTextures(1, &kept.name);
            countTextureBytes(-static_cast<std::int64_t>(kept.bytes));
            counters().keptTextureBytes.fetch_sub(static_cast<std::int64_t>(kept.bytes));
        }
        keptTextures_.clear();
        internalPrograms_->release();
        glBindVertexArray(0);
        glDeleteVertexArrays(1, &egl_->vertexArray);
    }
    eglDestroyContext(egl_->display, egl_->context);
    std::lock_guard guard(displayMutex);
    if (--displayUsers == 0)
        eglTerminate(egl_->display);
}

unsigned GpuDevice::takeTexture(int width, int height, int format)
{
    // The fitting one released longest ago: the GPU may still be carrying
    // out passes that read a texture released just now (frames are not
    // waited for), and clearing it for reuse would wait for them.
    for (auto it = keptTextures_.begin(); it != keptTextures_.end(); ++it) {
        if (it->width != width || it->height != height || it->format != format)
            continue;
        const unsigned name = it->name;
        keptBytes_ -= it->bytes;
        counters().keptTextureBytes.fetch_sub(static_cast<std::int64_t>(it->bytes));
        keptTextures_.erase(it);
        return name;
    }
    return 0;
}

void GpuDevice::setKeptTextureLimit(std::uint64_t bytes)
{
    Lock lock(*this);
    keptLimit_ = bytes;
    deleteKeptBeyondLimit();
}

std::uint64_t GpuDevice::getKeptTextureLimit()
{
    Lock lock(*this);
    return keptLimit_;
}

void GpuDevice::keepTexture(unsigned name, int width, int height, int format, std::uint64_t bytes)
{
    if (bytes > keptLimit_) {
        deleteTexture(name, bytes);
        return;
    }
    keptTextures_.push_back({name, width, height, format, bytes});
    keptBytes_ += bytes;
    counters().keptTextureBytes.fetch_add(static_cast<std::int64_t>(bytes));
    deleteKeptBeyondLimit();
}

void GpuDevice::deleteTexture(unsigned name, std::uint64_t bytes)
{
    glDeleteTextures(1, &name);
    countTextureBytes(-static_cast<std::int64_t>(bytes));
    // The driver may still hold large storage bound from the last passes.
    if (bytes >= kReleasedHoldBytes)
        Internal::releaseDriverHolds(*this);
}

void GpuDevice::deleteKeptBeyondLimit()
{
    while (keptBytes_ > keptLimit_) {
        const KeptTexture& oldest = keptTextures_.front();
        deleteTexture(oldest.name, oldest.bytes);
        keptBytes_ -= oldest.bytes;
        counters().keptTextureBytes.fetch_sub(static_cast<std::int64_t>(oldest.bytes));
        keptTextures_.pop_front();
    }
}

void GpuDevice::deleteDroppedMappedBuffers()
{
    std::deque<MappedBuffer> dropped;
    {
        std::lock_guard guard(mappedBuffersMutex_);
        dropped.swap(droppedMappedBuffers_);
        mappedBuffersDropped_.store(false, std::memory_order_relaxed);
    }
    std::size_t bytes = 0;
    for (const MappedBuffer& buffer : dropped) {
        glDeleteBuffers(1, &buffer.name);
        bytes = std::max(bytes, buffer.size);
    }
    if (bytes >= kReleasedHoldBytes)
        Internal::releaseDriverHolds(*this);
}

GpuDevice::MappedBuffer GpuDevice::takeMappedBuffer(std::size_t size)
{
    if (mappedBuffersDropped_.load(std::memory_order_relaxed)) {
        Lock lock(*this);
        deleteDroppedMappedBuffers();
    }
    {
        std::lock_guard guard(mappedBuffersMutex_);
        for (auto it = mappedBuffers_.begin(); it != mappedBuffers_.end(); ++it) {
            if (it->size != size)
                continue;
            MappedBuffer found = *it;
            keptMappedBytes_ -= found.size;
            mappedBuffers_.erase(it);
            return found;
        }
    }
    // Buffer storage is process memory on the software GPU too.
    if (!systemMemoryFits(size))
        throw std::bad_alloc();
    Lock lock(*this);
    MappedBuffer made;
    made.size = size;
    glCreateBuffers(1, &made.name);
    // Coherent: once a fence behind the writing pass has signalled, the CPU
    // sees the writes without a memory barrier (which would make the software
    // GPU finish everything it has queued).
    constexpr GLbitfield access = GL_MAP_READ_BIT | GL_MAP_PERSISTENT_BIT | GL_MAP_COHERENT_BIT;
    glNamedBufferStorage(made.name, static_cast<GLsizeiptr>(std::max<std::size_t>(size, 1)), nullptr,
                         access | GL_CLIENT_STORAGE_BIT);
    made.data = static_cast<const std::uint8_t*>(
        glMapNamedBufferRange(made.name, 0, static_cast<GLsizeiptr>(std::max<std::size_t>(size, 1)), access));
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR || made.data == nullptr) {
        glDeleteBuffers(1, &made.name);
        if (error == GL_OUT_OF_MEMORY)
            throw std::bad_alloc();
        throw std::runtime_error(fmt::format("glMapNamedBufferRange() failed (GL error 0x{:04X}).", error));
    }
    return made;
}

void GpuDevice::keepMappedBuffer(const MappedBuffer& buffer)
{
    // Never takes the GPU lock: read-backs are given back on threads that
    // must not wait for a thread drawing meanwhile (GpuReadBack.h). The
    // oldest buffers beyond the limits are deleted by the next
    // takeMappedBuffer or the next release of the GPU lock.
    const std::uint64_t limit = keptLimit_.load(std::memory_order_relaxed);
    std::lock_guard guard(mappedBuffersMutex_);
    mappedBuffers_.push_back(buffer);
    keptMappedBytes_ += buffer.size;
    while (!mappedBuffers_.empty() && (mappedBuffers_.size() > kKeptReadBackBuffers || keptMappedBytes_ > limit)) {
        keptMappedBytes_ -= mappedBuffers_.front().size;
        droppedMappedBuffers_.push_back(mappedBuffers_.front());
        mappedBuffers_.pop_front();
        mappedBuffersDropped_.store(true, std::memory_order_relaxed);
    }
}

std::uint64_t GpuDevice::getKeptReadBackBytes()
{
    std::lock_guard guard(mappedBuffersMutex_);
    return keptMappedBytes_;
}

GpuFence::GpuFence(GpuDevice& device) : device_(device)
{
    GpuDevice::Lock lock(device_);
    sync_ = eglCreateSync(device_.egl_->display, EGL_SYNC_FENCE, nullptr);
    if (sync_ == EGL_NO_SYNC)
        throwCallFailed("eglCreateSync");
    // The fence signals only once the commands before it are submitted.
    glFlush();
}

GpuFence::~GpuFence()
{
    eglDestroySync(device_.egl_->display, static_cast<EGLSync>(sync_));
}

bool GpuFence::wait(std::chrono::nanoseconds timeout) const
{
    const auto nanoseconds = static_cast<EGLTime>(std::max<std::int64_t>(0, timeout.count()));
    const EGLint result = eglClientWaitSync(device_.egl_->display, static_cast<EGLSync>(sync_), 0, nanoseconds);
    if (result == EGL_FALSE)
        throwCallFailed("eglClientWaitSync");
    return result == EGL_CONDITION_SATISFIED;
}

void GpuDevice::initializeContextState()
{
    Lock lock(*this);
    // D3D's conventions: row 0 of every texture is the top row (SV_Position.y
    // of row 0 is 0.5) and depth runs 0..1.
    glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
    // The core profile draws only with a vertex array bound; the full-target
    // quad takes its vertices from the vertex index alone.
    glCreateVertexArrays(1, &egl_->vertexArray);
    glBindVertexArray(egl_->vertexArray);

    auto& caps = capabilities_;
    caps.majorVersion = glInteger(GL_MAJOR_VERSION);
    caps.minorVersion = glInteger(GL_MINOR_VERSION);
    caps.version = glString(GL_VERSION);
    caps.renderer = glString(GL_RENDERER);
    caps.softwarePassSlots = caps.renderer.rfind("llvmpipe", 0) == 0;
    caps.vendor = glString(GL_VENDOR);
    caps.robustAccess = (glInteger(GL_CONTEXT_FLAGS) & GL_CONTEXT_FLAG_ROBUST_ACCESS_BIT) != 0;
    caps.maxDualSourceDrawBuffers = glInteger(GL_MAX_DUAL_SOURCE_DRAW_BUFFERS);
    caps.dualSourceBlending = caps.maxDualSourceDrawBuffers >= 1;
    caps.clipControl = glInteger(GL_CLIP_ORIGIN) == GL_UPPER_LEFT && glInteger(GL_CLIP_DEPTH_MODE) == GL_ZERO_TO_ONE;
    caps.computeShaders =
        glInteger(GL_MAX_COMPUTE_WORK_GROUP_INVOCATIONS) > 0 && glInteger(GL_MAX_COMPUTE_IMAGE_UNIFORMS) > 0;
    caps.maxImageUnits = glInteger(GL_MAX_IMAGE_UNITS);
    for (GLuint axis = 0; axis < 3; ++axis)
        glGetIntegeri_v(GL_MAX_COMPUTE_WORK_GROUP_COUNT, axis, &caps.maxComputeGroupCount[axis]);
    caps.imageLoadStore = caps.maxImageUnits > 0 && glInteger(GL_MAX_FRAGMENT_IMAGE_UNIFORMS) > 0;
    caps.maxTextureSize = glInteger(GL_MAX_TEXTURE_SIZE);
    caps.maxTextureUnits = glInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    const GLint extensions = glInteger(GL_NUM_EXTENSIONS);
    for (GLint index = 0; index < extensions; ++index) {
        const auto* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(index)));
        if (name && std::string_view(name) == "GL_ARB_gpu_shader_int64")
            caps.shaderInt64 = true;
    }
    // Queries of names a driver does not know leave errors behind; they must
    // not be reported against the next call.
    while (glGetError() != GL_NO_ERROR) {}
}

void GpuDevice::finish()
{
    Lock lock(*this);
    glFinish();
}

void GpuDevice::flush()
{
    Lock lock(*this);
    glFlush();
}

Internal::Programs& GpuDevice::internalPrograms()
{
    return *internalPrograms_;
}

bool GpuDevice::isLockedByThisThread() const
{
    return owner_.load() == std::this_thread::get_id();
}

void GpuDevice::acquire()
{
    // Only the owning thread ever sees its own id here, so the depth needs no
    // further guard.
    if (owner_.load() == std::this_thread::get_id()) {
        ++lockDepth_;
        return;
    }
    mutex_.lock();
    if (!eglMakeCurrent(egl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, egl_->context)) {
        mutex_.unlock();
        throwCallFailed("eglMakeCurrent");
    }
    owner_.store(std::this_thread::get_id());
    lockDepth_ = 1;
}

void GpuDevice::release()
{
    // Read-back buffers given back beyond the kept ones go as the outermost
    // lock ends (still held while they go), not with the next read-back,
    // which may never come.
    if (lockDepth_ == 1 && mappedBuffersDropped_.load(std::memory_order_relaxed))
        deleteDroppedMappedBuffers();
    if (--lockDepth_ > 0)
        return;
    // Releasing the context flushes it, so another thread sees the work.
    eglMakeCurrent(egl_->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    owner_.store(std::thread::id());
    mutex_.unlock();
}

GpuDevice::Lock::Lock(GpuDevice& device) : device_(device)
{
    device_.acquire();
}

GpuDevice::Lock::~Lock()
{
    device_.release();
}

} // namespace Platform
