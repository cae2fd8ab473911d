#include "platform/SoundFile.h"
#include "platform/RegularFile.h"
#include "platform/SdlAudioInternal.h"

#include <SDL.h>

#include <string.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace Platform {

namespace {

std::atomic<std::uint64_t> startCount{0};

// The largest sound file played: minutes of sound, far more than a sound
// that ends an export; the file is held whole while it is decoded.
constexpr std::uint64_t kMaxSoundFileBytes = 64ull << 20;

// The threads that close the devices once their sound has played. Ending the
// program stops them early and waits for them. A thread reads the stop flag
// only under the lock: ending the program sets it from another thread, at
// any point of a thread's life, even after its sound has played.
class Players {
public:
    ~Players()
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        stopped_.notify_all();
        for (std::thread& thread : threads_)
            thread.join();
    }

    void start(SDL_AudioDeviceID device)
    {
        std::lock_guard lock(mutex_);
        threads_.emplace_back([this, device] { waitAndClose(device); });
    }

private:
    void waitAndClose(SDL_AudioDeviceID device)
    {
        std::unique_lock lock(mutex_);
        while (!stopping_ && SDL_GetQueuedAudioSize(device) > 0)
            stopped_.wait_for(lock, std::chrono::milliseconds(50));
        // What the device buffers beyond the queue plays out first, unless
        // the program ends meanwhile.
        stopped_.wait_for(lock, std::chrono::milliseconds(100), [this] { return stopping_; });
        lock.unlock();
        SDL_CloseAudioDevice(device);
    }

    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

Players& players()
{
    static Players instance;
    return instance;
}

} // namespace

bool SoundFile::play(const std::string& path, std::string& error)
{
    Players& running = players();
    // The audio subsystem stays up once started: the devices close on other
    // threads, and the player may use it too (its start counts separately).
    static bool audioStarted = false;
    if (!audioStarted) {
        if (Internal::startSdlAudio() != 0) {
            error = SDL_GetError();
            return false;
        }
        audioStarted = true;
    }
    // The file is read by the guard of named files, never opened by the
    // audio library: a FIFO would block the main thread, a device never end.
    std::string bytes;
    if (!readRegularFile(path.c_str(), kMaxSoundFileBytes, bytes)) {
        const char* reason = strerrordesc_np(errno);
        error = "Couldn't open " + path + ": " + (reason ? reason : "unknown error");
        return false;
    }
    SDL_AudioSpec spec{};
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    // The source is closed by the load (freesrc 1), whatever it gives.
    if (source == nullptr || SDL_LoadWAV_RW(source, 1, &spec, &buffer, &length) == nullptr) {
        error = SDL_GetError();
        return false;
    }
    spec.callback = nullptr;
    spec.userdata = nullptr;
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &spec, nullptr, 0);
    if (device == 0) {
        error = SDL_GetError();
        SDL_FreeWAV(buffer);
        return false;
    }
    const int queued = SDL_QueueAudio(device, buffer, length);
    SDL_FreeWAV(buffer);
    if (queued != 0) {
        error = SDL_GetError();
        SDL_CloseAudioDevice(device);
        return false;
    }
    SDL_PauseAudioDevice(device, 0);
    startCount.fetch_add(1);
    running.start(device);
    return true;
}

std::uint64_t SoundFile::getStartCount()
{
    return startCount.load();
}

} // namespace Platform
