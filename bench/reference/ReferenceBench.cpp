// Renders the reference composition headless, the whole road from the
// project file to frames, sound and files, and prints one line per sink:
//
//   vomira2 <sink> <fps> <cpu-seconds> <peak-MB> <busy-%>
//
// sinks: null (every frame and sound block rendered, converted as the AVI
// writer asks and dropped), png (the numbered-sequence writer, one PNG per
// frame; it takes no sound) and avi (the AVI writer, "RGB24bit" and
// "PCM16bit"). Each sink runs once to warm up, then three times; fps is 300
// over the median wall time, cpu the median user + system seconds of the
// process, peak the largest resident set (VmHWM, reset before each sink),
// busy the share of the usable cores kept busy (cpu ÷ wall ÷ cores).
// Every run is checked: 300 frames and 480 000 samples delivered, 300 PNG
// files, an AVI whose header counts 300 frames.
//
//   build/bench/bench_reference [--cores N] [--inputs DIR] [--runs N] [--sinks null,png,avi]
//                               [--ffmpeg GRAPH] [--image-cache MB] [--kept-textures MB] [--play]
//                               [--keep-frames DIR]
//   build/bench/bench_reference --frame F OUT.png   (one frame to look at, and
//                                                  the project beside it;
//                                                  OUT.avi: that frame alone
//                                                  through the AVI writer)
//
// Warnings and errors of the log go to stderr.
//
// --cores N pins the process to CPUs 0 … N−1 before any thread starts and
// sizes the software GPU's thread pool (LP_NUM_THREADS) to N; the editor's
// own workers are single threads. --inputs names the folder of the three
// inputs (made with make-inputs when missing; default a folder in the
// temporary directory that later runs reuse).
//
// --ffmpeg GRAPH runs ffmpeg over the same composition written as a filter
// graph (inputs 0 = clip A, 1 = clip B, 2 = the still) into the same sink,
// each ffmpeg run right after an editor run so that both see the same load,
// and prints "ffmpeg <sink> <fps> <cpu-seconds> <peak-MB> <busy-%>". On more
// than two usable cores it runs ffmpeg a second time with two threads on the
// same cores (ffmpeg is often faster so) and prints that run as "ffmpeg-2
// <sink> …"; then "ratio <sink> <editor fps ÷ the better ffmpeg fps>
// (ffmpeg <ratio> ffmpeg-2 <ratio>)". With --cores N ffmpeg inherits the
// pinning and is given N threads (-threads, -filter_complex_threads).
//
// --keep-frames DIR copies the png sink's 300 files of the last run to DIR
// (made when missing), to compare the frames of two builds.
//
// --image-cache MB sets the image cache's size ("ImageCacheSize", default
// 768) for the run; --kept-textures MB the GPU layer's limit on released
// texture storage kept for reuse (default: half the image cache, 32 to 128).
//
// --play plays the composition through a movie player of its own for its 10
// seconds, once after waiting for a full buffer and once with the short
// pre-roll (the play button's), driving the player's 12 ms timer from the
// main thread, and prints "play <mode> <frames shown> <frames skipped>
// <ms from the play command to the first frame shown> <frames shown late>
// <latest ms>": late is a frame period or more after the frame's time on the
// player's clock, latest the largest such delay.
//
// After each sink line it prints to stderr the machine's load average, the
// GPU layer's counts per frame of the last run (passes, render-target binds,
// uploads, read-backs) and what the resident set held at its peak: the
// image cache's pictures, the GPU texture storage (of which kept for reuse)
// and the C heap (in use, and free but not returned).
//
// The GPU counts also give the texels the passes may write and those cleared
// or copied, in full frames (1920 × 1080 texels) per frame.
#include "ReferenceComposition.h"

#include "cache/CacheService.h"
#include "cache/ImageCache.h"
#include "edit/EditService.h"
#include "edit/Scene.h"
#include "effect/EffectItemSelect.h"
#include "effect/registry/EffectService.h"
#include "event/EventService.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "media/YUVformat.h"
#include "platform/GpuDevice.h"
#include "platform/HeapThresholds.h"
#include "platform/MessageBox.h"
#include "plugin/io/InputService.h"
#include "plugin/io/OutputFile.h"
#include "plugin/io/OutputPlugin.h"
#include "plugin/io/OutputService.h"
#include "render/RenderService.h"
#include "resource/ResourceService.h"
#include "system/AlignedBuffer.h"
#include "system/IniFile.h"
#include "system/Log.h"

#include <fmt/format.h>

#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace ReferenceComposition;

// The sample count of kFrames frames at 30 fps.
constexpr std::int64_t kSamples = static_cast<std::int64_t>(kFrames) * kAudioRate / 30;

struct Folder {
    Folder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vomira2-reference-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            path = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// What the null sink received in its last run.
std::atomic<std::int32_t> nullFrames{0};
std::atomic<std::int64_t> nullSamples{0};

// Pulls every frame in the AVI writer's default format (88: 8-bit BGRX) and
// every one-frame sound block as 16-bit PCM through the export supply, as
// the AVI writer does (one frame ahead), and keeps nothing.
class NullFile final : public Plugin::OutputFile {
public:
    explicit NullFile(const std::wstring& path) : OutputFile(path, false) {}
    bool save() override
    {
        setVideoBufferSize(kExportDepth);
        setAudioBufferSize(kExportDepth);
        std::int32_t frames = 0;
        std::int64_t samples = 0;
        for (std::int32_t i = 0; i < frameCount && !abort.load(); ++i) {
            done = i;
            total = frameCount;
            if (getVideoFrame(firstFrame + i, 88, true))
                ++frames;
            if (auto block = getAudioBlock(firstFrame + i, 1))
                samples += block->samples;
        }
        nullFrames = frames;
        nullSamples = samples;
        return true;
    }
};

class NullFileSave final : public Plugin::OutputPlugin {
public:
    NullFileSave() : OutputPlugin(L"null", {}, 0) {}
    std::shared_ptr<Plugin::OutputFile> createFile() override { return nullptr; }
    std::shared_ptr<Plugin::OutputFile> createFileForPath(const std::wstring& path) override
    {
        return std::make_shared<NullFile>(path);
    }
};

// The 'avih' total frames of an AVI (offset 48).
std::uint32_t aviFrames(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    unsigned char bytes[52] = {};
    in.read(reinterpret_cast<char*>(bytes), sizeof(bytes));
    return bytes[48] | bytes[49] << 8 | bytes[50] << 16 | static_cast<std::uint32_t>(bytes[51]) << 24;
}

// The sound samples of an AVI: the sizes of its "01wb" chunks summed over
// the 'movi' list of every RIFF chunk (an AVI2 file holds several), 4 bytes a
// stereo 16-bit sample. Walked with seeks, so the check adds nothing to the
// resident set the bench measures.
std::int64_t aviAudioSamples(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    auto header = [&](std::uint64_t at, std::string& id, std::uint32_t& size) {
        char bytes[8] = {};
        in.seekg(static_cast<std::streamoff>(at));
        if (!in.read(bytes, 8))
            return false;
        id.assign(bytes, 4);
        std::memcpy(&size, bytes + 4, 4);
        return true;
    };
    auto fourCC = [&](std::uint64_t at) {
        char bytes[4] = {};
        in.seekg(static_cast<std::streamoff>(at));
        in.read(bytes, 4);
        return std::string(bytes, 4);
    };
    std::int64_t bytes = 0;
    std::string id;
    std::uint32_t riffSize = 0;
    for (std::uint64_t riff = 0; header(riff, id, riffSize) && id == "RIFF"; riff += 8 + riffSize + (riffSize & 1)) {
        const std::uint64_t riffEnd = riff + 8 + riffSize;
        std::uint32_t listSize = 0;
        for (std::uint64_t at = riff + 12; at + 8 <= riffEnd && header(at, id, listSize);
             at += 8 + listSize + (listSize & 1)) {
            if (id != "LIST" || fourCC(at + 8) != "movi")
                continue;
            const std::uint64_t listEnd = at + 8 + listSize;
            std::uint32_t chunk = 0;
            for (std::uint64_t c = at + 12; c + 8 <= listEnd && header(c, id, chunk); c += 8 + chunk + (chunk & 1))
                if (id == "01wb")
                    bytes += chunk;
            in.clear(); // a short last chunk must not end the walk over the RIFF chunks
        }
        in.clear();
    }
    return bytes / 4;
}

double cpuNow()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Peak resident set in MB since the last reset (VmHWM).
double peakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0.0;
}

void resetPeak()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

bool pinToCores(int cores)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int i = 0; i < cores; ++i)
        CPU_SET(i, &set);
    if (::sched_setaffinity(0, sizeof(set), &set) != 0)
        return false;
    // Read by llvmpipe when the GPU device is made, below.
    ::setenv("LP_NUM_THREADS", std::to_string(cores).c_str(), 1);
    return true;
}

// CPUs the process may run on (after any pinning).
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof(set), &set) != 0)
        return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
}

// The 1, 5 and 15 minute load averages of the machine.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

struct Figures {
    double wall = 0.0;   // seconds
    double cpu = 0.0;    // user + system seconds
    double peakMb = 0.0; // largest resident set
};

// The shares of the largest resident set seen while a sampler ran.
struct MemoryParts {
    double residentMb = 0.0;
    double imageCacheMb = 0.0;
    double textureMb = 0.0;
    double keptTextureMb = 0.0;
    double pictureMb = 0.0;   // every picture and sound block in main memory, the image cache's included
    double keptBlockMb = 0.0; // released picture-sized blocks kept for reuse
    double heapInUseMb = 0.0;
    double heapFreeMb = 0.0;
    double fileMb = 0.0; // mapped files (code, fonts)
};

// Reads the resident set every 10 ms on a thread of its own and notes, at
// each new highest value, what the image cache, the GPU textures and the C
// heap held then.
class MemorySampler {
public:
    explicit MemorySampler(std::function<std::uint64_t()> imageCacheBytes)
        : imageCacheBytes_(std::move(imageCacheBytes)),
          statm_(::open("/proc/self/statm", O_RDONLY)),
          thread_([this] { run(); })
    {
    }
    ~MemorySampler()
    {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        wake_.notify_all();
        thread_.join();
        if (statm_ >= 0)
            ::close(statm_);
    }
    MemoryParts atPeak()
    {
        std::lock_guard lock(mutex_);
        return peak_;
    }

private:
    // Resident and file-backed megabytes, read from an open /proc/self/statm
    // (sizes in pages: total, resident, shared).
    double residentMb(double& fileMb) const
    {
        char text[256] = {};
        const ssize_t read = ::pread(statm_, text, sizeof text - 1, 0);
        if (read <= 0)
            return 0.0;
        std::uint64_t size = 0, resident = 0, shared = 0;
        std::istringstream(std::string(text, static_cast<std::size_t>(read))) >> size >> resident >> shared;
        const double page = static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1 << 20);
        fileMb = static_cast<double>(shared) * page;
        return static_cast<double>(resident) * page;
    }
    void run()
    {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, std::chrono::milliseconds(10), [this] { return stopped_; })) {
            double fileMb = 0.0;
            const double resident = residentMb(fileMb);
            if (resident <= peak_.residentMb)
                continue;
            constexpr double mb = 1 << 20;
            const struct mallinfo2 heap = ::mallinfo2();
            peak_.residentMb = resident;
            peak_.imageCacheMb = static_cast<double>(imageCacheBytes_()) / mb;
            peak_.textureMb = static_cast<double>(Platform::GpuDevice::getTextureBytes()) / mb;
            peak_.keptTextureMb = static_cast<double>(Platform::GpuDevice::getKeptTextureBytes()) / mb;
            peak_.pictureMb = static_cast<double>(System::AlignedBuffer::getLiveBytes()) / mb;
            peak_.keptBlockMb = static_cast<double>(System::AlignedBuffer::getKeptBytes()) / mb;
            peak_.heapInUseMb = static_cast<double>(heap.uordblks + heap.hblkhd) / mb;
            peak_.fileMb = fileMb;
            peak_.heapFreeMb = static_cast<double>(heap.fordblks) / mb;
        }
    }

    std::function<std::uint64_t()> imageCacheBytes_;
    int statm_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopped_ = false;
    MemoryParts peak_;
    std::thread thread_;
};

// CPU seconds of each thread of the process, by thread id, with the
// thread's name (/proc/self/task/<id>/stat: name in parentheses, user and
// system clock ticks at fields 14 and 15).
struct ThreadTime {
    std::string name;
    double seconds = 0.0;
};
std::map<int, ThreadTime> threadTimes()
{
    std::map<int, ThreadTime> times;
    const double tick = static_cast<double>(::sysconf(_SC_CLK_TCK));
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", ignored)) {
        std::ifstream in(entry.path() / "stat");
        std::string line;
        if (!std::getline(in, line))
            continue;
        const std::size_t open = line.find('(');
        const std::size_t close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        std::istringstream rest(line.substr(close + 2));
        std::string field;
        std::uint64_t user = 0, system = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14)
                user = std::strtoull(field.c_str(), nullptr, 10);
            if (i == 15)
                system = std::strtoull(field.c_str(), nullptr, 10);
        }
        times[std::atoi(entry.path().filename().c_str())] = {line.substr(open + 1, close - open - 1),
                                                             static_cast<double>(user + system) / tick};
    }
    return times;
}

// CPU milliseconds per frame spent by the threads between two samples,
// summed by name (the software GPU's numbered threads count as one), the
// busiest first.
std::string threadShares(const std::map<int, ThreadTime>& before, const std::map<int, ThreadTime>& after)
{
    std::map<std::string, double> byName;
    for (const auto& [id, time] : after) {
        const auto earlier = before.find(id);
        const double spent = time.seconds - (earlier != before.end() ? earlier->second.seconds : 0.0);
        std::string name = time.name;
        if (name.rfind("llvmpipe-", 0) == 0)
            name = "llvmpipe-*";
        byName[name] += spent;
    }
    std::vector<std::pair<double, std::string>> sorted;
    for (const auto& [name, spent] : byName)
        sorted.emplace_back(spent, name);
    std::sort(sorted.rbegin(), sorted.rend());
    std::string text;
    for (std::size_t i = 0; i < sorted.size() && i < 8; ++i)
        text += fmt::format("{}{} {:.1f}", i ? ", " : "", sorted[i].second, 1000.0 * sorted[i].first / kFrames);
    return text;
}

// ffmpeg over the graph into the sink's output (the PNG files into out, the
// AVI as out/out.avi), run in the inputs folder on the cores this process
// may use; threadCount 0 leaves ffmpeg its own thread counts, any other
// value sets every decoder's, the filter graph's and the encoder's. Empty
// when it failed.
std::optional<Figures> runFfmpeg(const std::string& sink, const std::filesystem::path& graph,
                                 const std::filesystem::path& inputs, const std::filesystem::path& out, int threadCount)
{
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    auto threads = [&] {
        if (threadCount > 0) {
            args.push_back("-threads");
            args.push_back(std::to_string(threadCount));
        }
    };
    for (const char* clip : {"clipA.avi", "clipB.avi"}) {
        threads();
        args.insert(args.end(), {"-i", clip});
    }
    threads();
    args.insert(args.end(), {"-framerate", "30", "-i", "still.png"});
    if (threadCount > 0)
        args.insert(args.end(), {"-filter_complex_threads", std::to_string(threadCount)});
    args.insert(args.end(), {"-filter_complex_script", graph.string()});
    threads();
    if (sink == "null") {
        args.insert(args.end(), {"-map", "[vout]", "-map", "[aout]", "-f", "null", "-"});
    } else if (sink == "png") {
        args.insert(args.end(), {"-map", "[vout]", "-c:v", "png", "-pix_fmt", "rgb24", (out / "%04d.png").string()});
        threads();
        args.insert(args.end(), {"-map", "[aout]", "-f", "null", "-"});
    } else {
        args.insert(args.end(), {"-map", "[vout]", "-map", "[aout]", "-c:v", "rawvideo", "-pix_fmt", "bgr24", "-c:a",
                                 "pcm_s16le", (out / "out.avi").string()});
    }
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // Spawned, not forked: a fork marks every page of this process
    // copy-on-write, and the editor's next run would then pay a page fault
    // for the first write to each page of its caches (twice the decoding
    // time on 2 cores), a cost of the bench, not of the editor.
    posix_spawn_file_actions_t actions;
    if (::posix_spawn_file_actions_init(&actions) != 0)
        return std::nullopt;
    pid_t child = 0;
    const auto start = std::chrono::steady_clock::now();
    int spawned = ::posix_spawn_file_actions_addchdir_np(&actions, inputs.c_str());
    if (spawned == 0)
        spawned = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return std::nullopt;
    // The child's own peak is read from its status while it runs: before
    // exec the child still runs in this process's memory.
    double peakMb = 0.0;
    const std::string status = fmt::format("/proc/{}/status", child);
    int exitStatus = 0;
    rusage usage{};
    pid_t reaped = 0;
    while ((reaped = ::wait4(child, &exitStatus, WNOHANG, &usage)) == 0) {
        std::ifstream in(status);
        std::string line;
        bool execed = false; // before exec the child still has this process's pages
        while (std::getline(in, line)) {
            if (line.rfind("Name:", 0) == 0)
                execed = line.find("ffmpeg") != std::string::npos;
            if (execed && line.rfind("VmHWM:", 0) == 0)
                peakMb = std::max(peakMb, std::strtod(line.c_str() + 6, nullptr) / 1024.0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (reaped != child || !WIFEXITED(exitStatus) || WEXITSTATUS(exitStatus) != 0)
        return std::nullopt;
    Figures figures;
    figures.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    figures.cpu = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    figures.peakMb = peakMb;
    return figures;
}

// What one play showed, counted by the hub's frame-shown listener on the
// main thread (the thread that drives the player).
struct PlayCount {
    Render::MoviePlayer* player = nullptr;
    std::chrono::steady_clock::time_point pressed;
    std::int32_t shown = 0;
    // Shown a frame period or more after its time on the player's clock.
    std::int32_t late = 0;
    double latestMs = 0.0;
    // From the play command to the first frame shown.
    double firstMs = -1.0;
};

// Plays the current scene once through a player of its own, driving its
// timer every 12 ms from this thread until it stops by itself at the end;
// the hub's listener fills count.
void playOnce(Edit::EditService& edit, Render::RenderService& render, Event::EventService& hub, PlayCount& count,
              bool fullBuffer)
{
    Render::MoviePlayer::Services services;
    services.edit = &edit;
    services.hub = &hub;
    services.workers = Render::MoviePlayer::makeRenderWorkers(render.getVideoWorker(), render.getAudioWorker());
    Render::MoviePlayer player(std::move(services));
    edit.getCurrentScene()->cursorFrame = 0;
    count = PlayCount{};
    count.player = &player;
    count.pressed = std::chrono::steady_clock::now();
    player.play(fullBuffer);
    // A full buffer is waited for at most 600 s, then the 10 s play.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(fullBuffer ? 700 : 100);
    auto next = std::chrono::steady_clock::now();
    while (player.isPlaying() && std::chrono::steady_clock::now() < deadline) {
        next += std::chrono::milliseconds(Render::MoviePlayer::kTimerIntervalMs);
        std::this_thread::sleep_until(next);
        player.onTimer();
    }
    player.stop(false);
    count.player = nullptr;
}

int fail(const std::string& text)
{
    std::fprintf(stderr, "bench_reference: %s\n", text.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    // As the editor's own start.
    Platform::setFrameHeapThresholds();
    int cores = 0;
    int runs = 3;
    int frame = -1;
    std::string framePath;
    std::string sinks = "null,png,avi";
    std::filesystem::path ffmpegGraph;
    int imageCacheMb = -1;
    int keptTexturesMb = -1;
    bool play = false;
    std::filesystem::path keepFrames;
    std::filesystem::path inputsFolder = std::filesystem::temp_directory_path() / "vomira2-reference-inputs";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (arg == "--cores")
            cores = std::atoi(value().c_str());
        else if (arg == "--inputs")
            inputsFolder = value();
        else if (arg == "--runs")
            runs = std::max(1, std::atoi(value().c_str()));
        else if (arg == "--sinks")
            sinks = value();
        else if (arg == "--ffmpeg")
            ffmpegGraph = std::filesystem::absolute(value());
        else if (arg == "--image-cache")
            imageCacheMb = std::atoi(value().c_str());
        else if (arg == "--kept-textures")
            keptTexturesMb = std::atoi(value().c_str());
        else if (arg == "--play")
            play = true;
        else if (arg == "--keep-frames")
            keepFrames = value();
        else if (arg == "--frame") {
            frame = std::atoi(value().c_str());
            framePath = value();
        } else
            return fail(
                "usage: bench_reference [--cores N] [--inputs DIR] [--runs N] [--sinks null,png,avi] "
                "[--ffmpeg GRAPH] [--image-cache MB] [--kept-textures MB] [--play] [--keep-frames DIR]");
    }
    if (cores > 0 && !pinToCores(cores))
        return fail(fmt::format("could not pin to {} cores", cores));

    std::string error;
    if (!makeInputs(VOMIRA_REFERENCE_MAKE_INPUTS, inputsFolder, error))
        return fail(error);

    System::Log::setHandler([](const System::Log::Type& type, const char* function, const char* message) {
        if (type.level >= System::Log::Type::warning.level)
            std::fprintf(stderr, "%s\n", System::Log::formatLine(type, function, message).c_str());
    });
    Platform::MessageBox::setSink([](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
    Folder folder;
    if (folder.path.empty())
        return fail("no temporary folder");
    ::setenv("XDG_DATA_HOME", (folder.path / "xdg").c_str(), 1);
    auto direct3D = std::make_unique<Media::Direct3DService>();
    auto direct2D = std::make_unique<Media::Direct2DService>();
    auto images = std::make_unique<Media::ImageService>();
    {
        // The clips' YUV frames convert through the shipped colour tables, as
        // the setting service would load them at start-up.
        System::IniFile systemConfig;
        systemConfig.loadFile((std::filesystem::path(VOMIRA_SOURCE_DIR) / "shipped" / "system.conf").wstring());
        Media::YUVformat::InitializeColorTable(systemConfig);
    }
    auto resources = std::make_unique<Resource::ResourceService>();
    auto input = std::make_unique<Plugin::InputService>();
    auto caches = std::make_unique<Cache::CacheService>();
    if (imageCacheMb >= 0)
        caches->getImageCache().setCacheSize(imageCacheMb);
    // After the image cache, whose size the kept limit otherwise follows.
    if (keptTexturesMb >= 0)
        direct3D->device->setKeptTextureLimit(static_cast<std::uint64_t>(keptTexturesMb) << 20);
    auto registry = std::make_unique<Effect::EffectService>();
    Effect::EffectItemFontSelect::buildFontList({kFontFamily}, kFontFamily);
    auto edit = std::make_unique<Edit::EditService>();

    const std::filesystem::path project = folder.path / "reference.vop2";
    if (!writeProject(*edit, inputsIn(inputsFolder), project))
        return fail("the project could not be written");
    if (!edit->loadProject(project.wstring(), false, true))
        return fail("the project could not be loaded");
    if (edit->getCurrentScene()->getLastEndFrame() != kFrames - 1)
        return fail("the loaded project does not end at frame 299");

    auto render = std::make_unique<Render::RenderService>();
    auto output = std::make_unique<Plugin::OutputService>();
    if (frame >= 0) {
        // The PNG writer saves the frame under the cursor.
        edit->getCurrentScene()->cursorFrame = frame;
        std::error_code ignored;
        std::filesystem::copy_file(project, std::filesystem::path(framePath).replace_extension(".vop2"),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
        // A name ending in ".avi" takes the AVI writer over that one frame.
        const bool avi = framePath.ends_with(".avi");
        if (avi) {
            edit->getCurrentScene()->frameRangeStart = frame;
            edit->getCurrentScene()->frameRangeEnd = frame;
        }
        return output->exportFile(avi ? 0 : 1, std::filesystem::absolute(framePath).wstring()) ==
                       Plugin::OutputService::Outcome::Complete
                   ? 0
                   : fail("the frame could not be written");
    }
    output->registerWriter(std::make_shared<NullFileSave>());
    const std::int32_t nullIndex = static_cast<std::int32_t>(output->getPlugins().size()) - 1;

    struct Sink {
        std::string name;
        std::int32_t writer;
        std::filesystem::path path;
        std::function<std::string()> check; // empty when the run did its work
    };
    const std::filesystem::path pngFolder = folder.path / "png";
    const std::vector<Sink> all = {
        {"null", nullIndex, folder.path / "null",
         [] {
             return nullFrames == kFrames && nullSamples == kSamples
                        ? std::string()
                        : fmt::format("null sink got {} frames, {} samples", nullFrames.load(), nullSamples.load());
         }},
        {"png", 3, pngFolder / "frame.png",
         [&] {
             std::size_t files = 0;
             for (const auto& entry : std::filesystem::directory_iterator(pngFolder))
                 files += entry.path().extension() == ".png";
             return files == kFrames ? std::string() : fmt::format("png sink wrote {} files", files);
         }},
        {"avi", 0, folder.path / "out.avi",
         [&] {
             const auto frames = aviFrames(folder.path / "out.avi");
             const auto samples = aviAudioSamples(folder.path / "out.avi");
             return frames == kFrames && samples == kSamples
                        ? std::string()
                        : fmt::format("avi holds {} frames, {} samples", frames, samples);
         }},
    };

    const int usable = usableCores();
    const std::filesystem::path ffmpegOut = folder.path / "ffmpeg";
    auto printLine = [usable](const char* who, const std::string& sink, const std::vector<double>& walls,
                              const std::vector<double>& cpus, double peakMb) {
        const double wall = median(walls);
        const double cpu = median(cpus);
        std::printf("%s %s %.1f %.2f %.0f %.0f%%\n", who, sink.c_str(), kFrames / wall, cpu, peakMb,
                    100.0 * cpu / wall / usable);
        std::fflush(stdout);
        return kFrames / wall;
    };
    for (const Sink& sink : all) {
        if (sinks.find(sink.name) == std::string::npos)
            continue;
        const std::string loadBefore = loadAverage();
        resetPeak();
        std::vector<double> walls;
        std::vector<double> cpus;
        // ffmpeg with its threads on every usable core, and with two threads
        // on the same cores (its best figure may be either).
        struct FfmpegRuns {
            int threads = 0;
            std::vector<double> walls;
            std::vector<double> cpus;
            double peak = 0.0;
        };
        std::vector<FfmpegRuns> ffmpegRuns;
        if (!ffmpegGraph.empty()) {
            ffmpegRuns.emplace_back().threads = cores > 0 ? cores : 0;
            if (usable > 2)
                ffmpegRuns.emplace_back().threads = 2;
        }
        MemoryParts parts;
        std::string threads;
        std::uint64_t blocksMapped = 0; // picture-sized blocks mapped anew in the last run
        for (int run = 0; run <= runs; ++run) {
            std::error_code ignored;
            std::filesystem::remove_all(pngFolder, ignored);
            std::filesystem::create_directories(pngFolder);
            std::filesystem::remove(folder.path / "out.avi", ignored);
            nullFrames = 0;
            nullSamples = 0;
            Platform::GpuDevice::resetCounters();
            const std::uint64_t blocksBefore = System::AlignedBuffer::getMappedBlockCount();
            Plugin::OutputService::Outcome outcome;
            double wall = 0.0;
            double cpu = 0.0;
            {
                MemorySampler sampler([&caches] { return caches->getImageCache().getStore().getStoredSize(); });
                const auto threadsBefore = threadTimes();
                const double cpuStart = cpuNow();
                const auto start = std::chrono::steady_clock::now();
                outcome = output->exportFile(sink.writer, sink.path.wstring());
                wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                cpu = cpuNow() - cpuStart;
                threads = threadShares(threadsBefore, threadTimes());
                blocksMapped = System::AlignedBuffer::getMappedBlockCount() - blocksBefore;
                if (const MemoryParts seen = sampler.atPeak(); seen.residentMb > parts.residentMb)
                    parts = seen;
            }
            if (outcome != Plugin::OutputService::Outcome::Complete)
                return fail(fmt::format("{} export ended with outcome {}", sink.name, static_cast<int>(outcome)));
            if (const std::string problem = sink.check(); !problem.empty())
                return fail(problem);
            if (sink.name == "png" && run == runs && !keepFrames.empty()) {
                std::error_code failed;
                std::filesystem::create_directories(keepFrames, failed);
                std::filesystem::copy(
                    pngFolder, keepFrames,
                    std::filesystem::copy_options::overwrite_existing | std::filesystem::copy_options::recursive,
                    failed);
                if (failed)
                    return fail(
                        fmt::format("could not copy the frames to {}: {}", keepFrames.string(), failed.message()));
            }
            for (FfmpegRuns& ffmpeg : ffmpegRuns) {
                std::filesystem::remove_all(ffmpegOut, ignored);
                std::filesystem::create_directories(ffmpegOut);
                const auto figures = runFfmpeg(sink.name, ffmpegGraph, inputsFolder, ffmpegOut, ffmpeg.threads);
                if (!figures)
                    return fail(fmt::format("ffmpeg failed on the {} sink", sink.name));
                if (run > 0) {
                    ffmpeg.walls.push_back(figures->wall);
                    ffmpeg.cpus.push_back(figures->cpu);
                    ffmpeg.peak = std::max(ffmpeg.peak, figures->peakMb);
                }
            }
            if (run == 0)
                continue; // the warm-up run
            walls.push_back(wall);
            cpus.push_back(cpu);
        }
        const double fps = printLine("vomira2", sink.name, walls, cpus, peakMegabytes());
        if (!ffmpegRuns.empty()) {
            double best = 0.0;
            std::string ratios;
            for (const FfmpegRuns& ffmpeg : ffmpegRuns) {
                const std::string who = ffmpeg.threads == 2 && ffmpegRuns.size() > 1 ? "ffmpeg-2" : "ffmpeg";
                const double ffmpegFps = printLine(who.c_str(), sink.name, ffmpeg.walls, ffmpeg.cpus, ffmpeg.peak);
                best = std::max(best, ffmpegFps);
                ratios += fmt::format(" {} {:.2f}", who, fps / ffmpegFps);
            }
            std::printf("ratio %s %.2f (%s)\n", sink.name.c_str(), fps / best, ratios.c_str() + 1);
            std::fflush(stdout);
        }
        const auto counters = Platform::GpuDevice::getCounters();
        std::fprintf(stderr,
                     "  %s: load average %s before, %s after; %d cores; image cache %d MB, kept textures %llu MB\n",
                     sink.name.c_str(), loadBefore.c_str(), loadAverage().c_str(), usable,
                     caches->getImageCache().getCacheSize(),
                     static_cast<unsigned long long>(direct3D->device->getKeptTextureLimit() >> 20));
        std::fprintf(stderr,
                     "  %s per frame: %.1f passes, %.1f target binds, %.1f uploads, %.1f read-backs, "
                     "%.2f textures with new storage, %.2f picture blocks mapped anew\n",
                     sink.name.c_str(), counters.passes / double(kFrames), counters.targetBinds / double(kFrames),
                     counters.uploads / double(kFrames), counters.readBacks / double(kFrames),
                     counters.newStorage / double(kFrames), blocksMapped / double(kFrames));
        const double frameTexels = double(kWidth) * kHeight * kFrames;
        std::fprintf(stderr,
                     "  %s per frame: %.2f full-frame passes of texels drawn, %.2f of texels cleared or copied\n",
                     sink.name.c_str(), counters.passTexels / frameTexels, counters.fillTexels / frameTexels);
        std::fprintf(stderr, "  %s CPU ms per frame by thread (last run): %s\n", sink.name.c_str(), threads.c_str());
        std::fprintf(stderr,
                     "  %s at the peak of %.0f MB resident: image cache %.0f MB of %.0f MB of pictures and sound "
                     "(%.0f MB more kept for reuse), GPU textures %.0f MB (%.0f MB kept), C heap %.0f MB in use, "
                     "%.0f MB free, files %.0f MB\n",
                     sink.name.c_str(), parts.residentMb, parts.imageCacheMb, parts.pictureMb, parts.keptBlockMb,
                     parts.textureMb, parts.keptTextureMb, parts.heapInUseMb, parts.heapFreeMb, parts.fileMb);
    }

    if (play) {
        auto hub = std::make_unique<Event::EventService>();
        PlayCount count;
        hub->add<Event::EventService::VideoFrameReady>([&count](Render::RenderTaskType type, std::int32_t frame) {
            if (type != Render::RenderTaskType::Playback || !count.player)
                return;
            if (count.shown++ == 0)
                count.firstMs =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - count.pressed).count();
            const double lateMs = 1000.0 * (count.player->getClock() - frame / 30.0);
            count.latestMs = std::max(count.latestMs, lateMs);
            if (lateMs >= 1000.0 / 30.0)
                ++count.late;
        });
        for (const bool fullBuffer : {true, false}) {
            playOnce(*edit, *render, *hub, count, fullBuffer);
            std::printf("play %s %d %d %.0f %d %.0f\n", fullBuffer ? "full-buffer" : "pre-roll", count.shown,
                        kFrames - count.shown, count.firstMs, count.late, count.latestMs);
            std::fflush(stdout);
        }
        hub.reset();
    }

    output.reset();
    render.reset();
    edit.reset();
    registry.reset();
    caches.reset();
    input.reset();
    resources.reset();
    images.reset();
    direct2D.reset();
    direct3D.reset();
    return 0;
}
