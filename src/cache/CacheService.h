#pragma once

// The cache service: the process-wide owner of the five media caches and of
// four shared scratch buffers that the media readers and writers use.
//
// Built in this order: the scratch buffers (raw video read, raw audio read,
// export video, export audio; each published as the process-wide pointer of
// its kind unless one is set already), then the image, audio, model,
// waveform and GPU-memory caches, each reading its "Cache" key from the main
// ini. Destroyed in the reverse order: each cache stops its loader thread
// and writes its key back; then each scratch buffer's pointer is cleared
// (when it is still this service's) and the buffer freed.
//
// One service exists at a time; while it does, current() reaches it, and
// it is the image source of the mask items (Effect::ImageSource): still
// files and scene frames through the image cache, file textures as GPU
// copies from the GPU-memory cache.

#include "cache/AudioCache.h"
#include "cache/ImageCache.h"
#include "cache/ModelCache.h"
#include "cache/VramCache.h"
#include "cache/WaveformCache.h"
#include "effect/ImageSource.h"
#include "system/AlignedBuffer.h"
#include "system/SingleInstance.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

namespace Cache {

class CacheService {
public:
    // A 32-byte aligned byte buffer with the format record of its contents
    // and its own mutex; a reader holds the mutex for the whole read or
    // conversion of one frame or block.
    struct ScratchBuffer {
        enum Kind { RawVideo = 0, RawAudio = 1, ExportVideo = 2, ExportAudio = 3, KindCount = 4 };
        // The contents: a video frame's size and pixel format, or an audio
        // block's format tag, channel count, bits per sample and rate.
        struct Format {
            std::int32_t width = 0;
            std::int32_t height = 0;
            std::uint32_t pixelFormat = 0;
            std::uint32_t formatTag = 0;
            std::uint32_t channelCount = 0;
            std::uint32_t bitsPerSample = 0;
            std::uint32_t sampleRate = 0;
        };

        std::mutex mutex;
        ::System::AlignedBuffer buffer;
        Format format;

        // The published buffer of the kind, or null.
        static ScratchBuffer* current(Kind kind);

        // The published buffer of the kind under its mutex for the lease's
        // life, or, without a cache service, the caller's own buffer under
        // the caller's own mutex. Only the published buffer keeps a format.
        class Lease {
        public:
            Lease(Kind kind, std::mutex& ownMutex, ::System::AlignedBuffer& ownBuffer)
                : shared_(current(kind)),
                  lock_(shared_ != nullptr ? shared_->mutex : ownMutex),
                  buffer_(shared_ != nullptr ? shared_->buffer : ownBuffer)
            {
            }
            ::System::AlignedBuffer& buffer() { return buffer_; }
            void setFormat(const Format& contents)
            {
                if (shared_ != nullptr)
                    shared_->format = contents;
            }

        private:
            ScratchBuffer* shared_;
            std::unique_lock<std::mutex> lock_;
            ::System::AlignedBuffer& buffer_;
        };
    };

    // Makes the caches with the main ini of the setting service (none: the
    // defaults, not written back). Throws when a cache service exists
    // already; a part that fails to build destroys the parts built before.
    CacheService();
    explicit CacheService(::System::IniFile* ini);
    ~CacheService();
    CacheService(const CacheService&) = delete;
    CacheService& operator=(const CacheService&) = delete;

    // The cache service that exists now, or null.
    static CacheService* current();

    ImageCache& getImageCache() { return *imageCache_; }
    AudioCache& getAudioCache() { return *audioCache_; }
    ModelCache& getModelCache() { return *modelCache_; }
    WaveformCache& getWaveformCache() { return *waveformCache_; }
    VramCache& getVramCache() { return *vramCache_; }
    ScratchBuffer& getScratchBuffer(ScratchBuffer::Kind kind) { return *scratchBuffers_[kind]; }

    // Called with "build <Cache>" and "destroy <Cache>" as each cache is made
    // and destroyed (diagnostics and tests); empty for none.
    static void setLifecycleTrace(std::function<void(std::string_view event)> trace);

private:
    // Destroys the caches in reverse and unpublishes the scratch buffers.
    void releaseAll();

    // Refuses a second one before anything else of it is made or read.
    ::System::SingleInstance<CacheService> singleInstance_{"Cache::CacheService::CacheService",
                                                           "cache service already exists"};
    std::unique_ptr<ScratchBuffer> scratchBuffers_[ScratchBuffer::KindCount];
    std::unique_ptr<ImageCache> imageCache_;
    std::unique_ptr<AudioCache> audioCache_;
    std::unique_ptr<ModelCache> modelCache_;
    std::unique_ptr<WaveformCache> waveformCache_;
    std::unique_ptr<VramCache> vramCache_;
    // Installed as the mask items' image source while the caches exist.
    std::unique_ptr<Effect::ImageSource> imageSource_;
};

} // namespace Cache
