/*
 * Turns media paths into open files and shares them through a cache ordered by use. Registered
 * readers collect in one list; updateExtTypeList sorts it and derives the extension maps. openFile
 * takes its candidates from those maps alone, so a reader registered after construction is not
 * tried until updateExtTypeList runs again. getInputFile puts the cache in front of openFile and
 * turns its runtime errors into null, while direct callers of openFile see the exceptions. The
 * cache is a list plus an index of iterators into it; both change together with the running total
 * under mutex_.
 */
#include "plugin/io/InputService.h"

#include "dialog/ErrorDialog.h"
#include "plugin/io/BuiltInReaders.h"
#include "plugin/io/ExternalInputPlugin.h"
#include "plugin/io/ModuleTrustList.h"
#include "system/Exception.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <typeinfo>

namespace Plugin {

namespace {

std::atomic<InputService*> currentInputService{nullptr};

constexpr const char* kServiceOpenPlace = "Plugin::InputService::openFile";
constexpr const char* kRegisterPlace = "Plugin::InputService::registerPlugin";

// "class Plugin::ExternalInputPlugin": the reader's type as the error box names it.
std::string className(const std::type_info& type)
{
    int status = 0;
    // __cxa_demangle returns a malloc'ed buffer, so it goes back through std::free once name holds
    // a copy. On failure the mangled name is used, and freeing null does nothing.
    char* demangled = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled != nullptr ? demangled : type.name();
    std::free(demangled);
    return "class " + name;
}

// Runs make and shows a std::runtime_error in an error box instead of passing it on, so one
// failing reader does not stop those after it. Other exception types still reach the caller.
template <typename Make>
void registerGuarded(const std::string& readerClass, Make&& make)
{
    try {
        make();
    } catch (const std::runtime_error& exception) {
        Dialog::showError("failed to register input plugin. [%s]\n\n%s", readerClass.c_str(), exception.what());
    }
}

// "Label (*.a;*.b)\0*.a;*.b\0" from the map's keys.
void buildFilter(const InputService::ExtensionMap& map, const wchar_t* label, std::wstring& filter)
{
    std::wstring patterns;
    for (const auto& [extension, readers] : map) {
        patterns += patterns.empty() ? L"*." : L";*.";
        patterns += extension;
    }
    filter = label;
    filter += L" (";
    filter += patterns;
    filter += L")";
    // The NULs need push_back, since appending L"\0" as a C string would add nothing. c_str()
    // supplies one more after the last, which ends the list for a reader of NUL-separated strings.
    filter.push_back(L'\0');
    filter += patterns;
    filter.push_back(L'\0');
}

} // namespace

InputService::InputService(ModuleTrustList* trustList, System::IniFile* ini) : trustList_(trustList), ini_(ini)
{
    InputService* expected = nullptr;
    if (!currentInputService.compare_exchange_strong(expected, this))
        throw System::makeException("Plugin::InputService::InputService", "input service already exists", nullptr);

    if (ini_ != nullptr)
        binding_ = std::make_unique<System::Config::Binding>(config_, ini_);
    // Passes the configured value on to cacheMax_, the bound that trimming uses. It must follow
    // the binding, or the cache would keep its default of 20.
    setFileHandleMax(fileHandleMax_);

    registerReader(std::make_shared<ImageFileReader>());
    registerReader(std::make_shared<WindowsImageReader>());
    registerReader(std::make_shared<AviFileReader>());
    registerReader(std::make_shared<WaveFileReader>());

    if (trustList_ != nullptr) {
        std::wstring pattern = L"%Plugin%/*.voi2";
        System::FileName::expandVariable(pattern);
        const std::wstring folder = System::FileName::getDirectory(pattern);
        for (const System::FileEntry& file : System::File::findFiles(pattern, folder.c_str())) {
            // Trust is settled before registerPlugin constructs the plug-in object, so a declined
            // file never gets that far here. The check may wait for the user's answer in a dialog.
            if (trustList_->checkPluginFile(file.path))
                registerPlugin(file.path);
        }
    }
    updateExtTypeList();
}

InputService::~InputService()
{
    // Cached files hold a plain pointer to their reader, so they are released while the readers
    // still exist. The maps share ownership of the readers too, so clearing readers_ alone would
    // not let go of them.
    closeAllFiles();
    readers_.clear();
    videoMap_.clear();
    audioMap_.clear();
    imageMap_.clear();
    InputService* expected = this;
    currentInputService.compare_exchange_strong(expected, nullptr);
}

InputService* InputService::current()
{
    return currentInputService.load();
}

void InputService::registerReader(std::shared_ptr<InputPlugin> reader)
{
    // The reader must not be null: it is dereferenced for its dynamic type before the guard
    // begins.
    registerGuarded(className(typeid(*reader)), [&] {
        System::Log::infoW(kRegisterPlace, L"register input plugin [%ls]", reader->getName().c_str());
        readers_.push_back(reader);
        // The count is the reader's registration number: when the four built-in readers all get
        // this far they take 0 to 3, and the first plug-in gets 4.
        reader->loadConfig(ini_, registrationCount_++);
    });
}

void InputService::registerPlugin(const std::wstring& path)
{
    std::shared_ptr<InputPlugin> reader;
    // Construction has its own guard. If it fails, reader stays null and registerReader is
    // skipped, so the user sees one error box. The class is named statically because no object
    // exists yet.
    registerGuarded(className(typeid(ExternalInputPlugin)),
                    [&] { reader = std::make_shared<ExternalInputPlugin>(path); });
    if (reader)
        registerReader(std::move(reader));
}

void InputService::registerPlugin(const INPUT_PLUGIN_TABLE* table)
{
    std::shared_ptr<InputPlugin> reader;
    registerGuarded(className(typeid(ExternalInputPlugin)),
                    [&] { reader = std::make_shared<ExternalInputPlugin>(table); });
    if (reader)
        registerReader(std::move(reader));
}

void InputService::updateExtTypeList()
{
    videoMap_.clear();
    audioMap_.clear();
    imageMap_.clear();
    // Sorting comes before the maps are filled because each extension's readers are appended in
    // list order, and openFile tries them in that order, lowest priority value first.
    std::sort(readers_.begin(), readers_.end(),
              [](const auto& a, const auto& b) { return a->getPriority() < b->getPriority(); });
    constexpr const char* place = "Plugin::InputService::updateExtTypeList";
    for (const auto& reader : readers_) {
        const std::uint32_t flags = reader->getTypeFlags();
        for (const std::wstring& extension : reader->getExtensionText()) {
            if ((flags & InputPlugin::kVideo) != 0) {
                videoMap_[extension].push_back(reader);
                System::Log::infoW(place, L"[Video] %ls -> [%ls]", extension.c_str(), reader->getName().c_str());
            }
            if ((flags & InputPlugin::kAudio) != 0) {
                audioMap_[extension].push_back(reader);
                System::Log::infoW(place, L"[Audio] %ls -> [%ls]", extension.c_str(), reader->getName().c_str());
            }
            if ((flags & InputPlugin::kImage) != 0) {
                imageMap_[extension].push_back(reader);
                System::Log::infoW(place, L"[Image] %ls -> [%ls]", extension.c_str(), reader->getName().c_str());
            }
        }
    }
    buildFilter(videoMap_, L"VideoFile", videoFilter_);
    buildFilter(audioMap_, L"AudioFile", audioFilter_);
    buildFilter(imageMap_, L"ImageFile", imageFilter_);
}

// Splits off the track prefix: ":3C:/a.avi" gives track 3 and "C:/a.avi". The mark '/' (0x2F)
// wraps round to 0xFFFFFFFF and is refused, as is a lone ':', which is given ~0u.
InputService::MultiTrackFileName InputService::ParseMultiTrackFileName(std::wstring_view name)
{
    if (name.empty() || name[0] != L':')
        return {std::wstring(name), 0};
    // Unsigned, so marks below '0' are out of range too.
    const auto track = name.size() >= 2 ? static_cast<std::uint32_t>(name[1]) - 0x30u : ~0u;
    if (track > static_cast<std::uint32_t>(kMaxTrack)) {
        throw System::makeException(kServiceOpenPlace, "invalid track index.",
                                    System::toUtf8String(std::wstring(name)).c_str());
    }
    return {std::wstring(name.substr(2)), static_cast<int>(track)};
}

std::wstring InputService::MakeMultiTrackFileName(const std::wstring& path, int track)
{
    if (track == 0)
        return path;
    if (track < 0 || track > kMaxTrack) {
        throw System::makeException("Plugin::InputService::MakeMultiTrackFileName", "invalid track index", nullptr);
    }
    std::wstring name;
    name.reserve(path.size() + 2);
    name.push_back(L':');
    name.push_back(static_cast<wchar_t>(0x30 + track));
    name += path;
    return name;
}

std::shared_ptr<InputFile> InputService::openFile(const std::wstring& name, std::int32_t kind)
{
    const MultiTrackFileName parsed = ParseMultiTrackFileName(name);
    const std::wstring& path = parsed.path;
    System::Log::infoW(kServiceOpenPlace, L"open media file [%ls]:%d", path.c_str(), parsed.track);

    // Any kind other than 1 looks in the audio map. The extension comes from the path without its
    // track prefix.
    const ExtensionMap& map = kind == 1 ? videoMap_ : audioMap_;
    const auto found = map.find(System::FileName::getFileExtension(path));
    if (found == map.end())
        throw System::makeExceptionFormat(kServiceOpenPlace, "not supported file.", L"%ls", path.c_str());

    std::shared_ptr<InputFile> file;
    // A reader that returns null passes the file on to the next one, but an exception ends the
    // search. The first file opened is final: if it lacks the wanted stream, the checks below
    // throw without trying other readers.
    for (const auto& reader : found->second) {
        file = reader->open(path, parsed.track);
        if (file) {
            file->reader = reader.get();
            break;
        }
    }
    if (!file)
        throw System::makeExceptionFormat(kServiceOpenPlace, "can not open file.", L"%ls", path.c_str());
    if (kind == 1 && !file->hasVideo())
        throw System::makeExceptionFormat(kServiceOpenPlace, "file is no video.", L"%ls", path.c_str());
    if (kind == 2 && !file->hasAudio())
        throw System::makeExceptionFormat(kServiceOpenPlace, "file is no audio.", L"%ls", path.c_str());
    return file;
}

std::shared_ptr<InputFile> InputService::getInputFile(const std::wstring& path, std::int32_t kind)
{
    if (path.empty())
        return nullptr;
    std::shared_ptr<InputFile> file;
    try {
        std::lock_guard lock(mutex_);
        if (const auto found = cacheIndex_.find(path); found != cacheIndex_.end()) {
            // splice moves the node without invalidating its iterator, so the index entry needs no
            // update.
            cache_.splice(cache_.begin(), cache_, found->second);
            file = found->second->file;
        } else {
            file = openFile(path, kind);
            if (file->frameCount >= 2 || file->hasAudio()) {
                if (const auto old = cacheIndex_.find(path); old != cacheIndex_.end()) {
                    cacheTotal_ -= old->second->weight;
                    cache_.erase(old->second);
                    cacheIndex_.erase(old);
                }
                // The key keeps the track prefix, so "a.mp4" and ":1a.mp4" are separate entries.
                // Each weighs 1, which makes cacheTotal_ the number of entries.
                cache_.push_front({1, file, path});
                cacheIndex_[path] = cache_.begin();
                cacheTotal_ += 1;
                // With a bound of 0 this evicts even the entry just added; the local shared_ptr
                // keeps the file alive for the caller.
                trimFileHandleCache();
                generation_.fetch_add(1, std::memory_order_acq_rel);
            }
        }
    } catch (const std::runtime_error&) {
        // Logged where it was built.
        return nullptr;
    }
    // A cache hit ignores the kind the file was first opened for, so the stream is checked here
    // for hits and new opens alike.
    const bool wanted = kind == 1 ? file->hasVideo() : file->hasAudio();
    return wanted ? file : nullptr;
}

// The second call matters for a file with sound only: as video it fails to open, or is found in
// the cache without a video stream, and gives null either way.
std::shared_ptr<InputFile> InputService::getMediaFile(const std::wstring& path)
{
    if (auto file = getInputFile(path, 1))
        return file;
    return getInputFile(path, 2);
}

void InputService::trimFileHandleCache()
{
    while (cacheTotal_ > cacheMax_ && !cache_.empty()) {
        CacheEntry& oldest = cache_.back();
        cacheTotal_ -= oldest.weight;
        // The index entry goes first because its key is read from the list node that pop_back
        // destroys.
        cacheIndex_.erase(oldest.path);
        cache_.pop_back();
    }
}

void InputService::closeAllFiles()
{
    std::lock_guard lock(mutex_);
    cacheIndex_.clear();
    cache_.clear();
    cacheTotal_ = 0;
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

// Lowering the bound to 2 with five files cached drops the three least recently used. Zero or a
// negative bound empties the cache, and trimming stops there.
void InputService::setFileHandleMax(std::int32_t maximum)
{
    std::lock_guard lock(mutex_);
    fileHandleMax_ = maximum;
    cacheMax_ = maximum;
    trimFileHandleCache();
    generation_.fetch_add(1, std::memory_order_acq_rel);
}

std::size_t InputService::getCachedFileCount() const
{
    std::lock_guard lock(mutex_);
    return cache_.size();
}

std::size_t InputService::PathHash::operator()(const std::wstring& path) const noexcept
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const wchar_t character : path) {
        // The UTF-16 code units of the character, low byte first.
        const auto unit = [&hash](std::uint16_t value) {
            hash = (hash ^ (value & 0xFFu)) * 0x100000001b3ull;
            hash = (hash ^ (value >> 8)) * 0x100000001b3ull;
        };
        const auto code = static_cast<std::uint32_t>(character);
        // Where wchar_t is 32 bits wide, a character above 0xFFFF is split into its surrogate
        // pair, so the hash matches that of 16-bit text: 0x1F600 gives 0xD83D and 0xDE00.
        if (code >= 0x10000u) {
            unit(static_cast<std::uint16_t>(0xD800u + ((code - 0x10000u) >> 10)));
            unit(static_cast<std::uint16_t>(0xDC00u + ((code - 0x10000u) & 0x3FFu)));
        } else {
            unit(static_cast<std::uint16_t>(code));
        }
    }
    return static_cast<std::size_t>(hash);
}

} // namespace Plugin
