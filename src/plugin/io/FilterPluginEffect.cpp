/*
 * Presents a loaded filter plug-in as an effect of the editor. The constructor turns the plug-in's
 * item records into effect items. For each video or audio call the current item values are written
 * back into those records, a scene and object description is filled, and the plug-in's function
 * runs inside the fault guard. While it runs, it reads and replaces the picture or samples through
 * callbacks that work on a static call state, one for video and one for audio. The plug-in's call
 * mutex is held from the write-back until the result has been taken out.
 */
#include "plugin/io/FilterPluginEffect.h"

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemColor.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"
#include "effect/ScriptEffect.h"
#include "media/AudioBuffer.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "plugin/io/FilterPlugin.h"
#include "plugin/io/GuardedCall.h"
#include "render/AudioRenderObject.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"
#include "shader/ShaderList.h"
#include "system/Exception.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>

namespace Plugin {

namespace {

constexpr const char* kBuildPlace = "Plugin::FilterPluginEffect::FilterPluginEffect";
constexpr const char* kWriteBackPlace = "Plugin::FilterPluginEffect::updateTableItems";
constexpr std::uint32_t kRgba8 = 28;

// The call state of one side (video or audio): what the callbacks work on
// while the plug-in's function runs. Each side is used by its own worker
// thread only.
struct VideoCall {
    FILTER_SCENE_INFO scene{};
    FILTER_OBJECT_INFO object{};
    // Holds pointers to scene and object above, so a size change made by setImageData shows in the
    // record the plug-in already has.
    FILTER_PROC_VIDEO record{};
    // Owned here only during a call: filterVideo moves the picture in and takes the result out.
    std::unique_ptr<Media::ResourceBuffer> image;
    // The first host error raised in a callback, rethrown by filterVideo once the plug-in's
    // function has returned.
    std::exception_ptr error;
};
struct AudioCall {
    FILTER_SCENE_INFO scene{};
    FILTER_OBJECT_INFO object{};
    FILTER_PROC_AUDIO record{};
    std::unique_ptr<Media::AudioBuffer> buffer;
    // Length in samples of the block being made; makeAudioBuffer needs it when the call started
    // without a buffer.
    std::uint32_t blockLength = 0;
    std::exception_ptr error;
};

VideoCall& videoCall()
{
    // The callbacks get no context argument, so a single static object is how they find the
    // running call.
    static VideoCall call;
    return call;
}
AudioCall& audioCall()
{
    static AudioCall call;
    return call;
}

// Runs a callback's body; a host error is kept for after the plug-in's
// function, never thrown through it.
template <typename Body>
void sheltered(std::exception_ptr& error, Body body)
{
    try {
        body();
    } catch (...) {
        // Later errors are dropped, since they may only follow from the first one.
        if (!error)
            error = std::current_exception();
    }
}

void getImageData(void* destination)
{
    VideoCall& call = videoCall();
    sheltered(call.error, [&] {
        // An input effect has no picture until it sets one; the destination is then left
        // untouched.
        if (!call.image || destination == nullptr)
            return;
        Shader::ShaderList& shaders = Resource::ResourceService::Get().shaderList;
        Media::RenderBuffer frame(kRgba8);
        frame.createTexture2D(call.image->getWidth(), call.image->getHeight());
        // The host's picture has premultiplied alpha and the plug-in gets straight alpha, so the
        // conversion goes through a temporary frame and leaves the host's picture as it is.
        // setImageData converts the other way.
        shaders.unpremultiplyShader.drawResourceToRenderNoConstant(frame, *call.image);
        frame.copyToRGBA(static_cast<std::uint8_t*>(destination));
    });
}

void setImageData(const void* source, std::int32_t width, std::int32_t height)
{
    VideoCall& call = videoCall();
    sheltered(call.error, [&] {
        // The sizes are tested while still signed: a negative width cast first would become a huge
        // unsigned one. A refused size is only logged, so the picture stays as it was and the
        // call's result still counts.
        if (source == nullptr || width < 1 || width > static_cast<std::int32_t>(Media::ResourceBuffer::maxSide) ||
            height < 1 || height > static_cast<std::int32_t>(Media::ResourceBuffer::maxSide)) {
            System::Log::error("Plugin::FilterPluginEffect::setImageData", "invalid image size %d x %d", width, height);
            return;
        }
        const auto w = static_cast<std::uint32_t>(width);
        const auto h = static_cast<std::uint32_t>(height);
        // A picture of the same size is drawn over in place. Another size needs a new buffer, and
        // the object record must follow, because the plug-in may size its next getImageData buffer
        // by it.
        if (!call.image || call.image->getWidth() != w || call.image->getHeight() != h) {
            call.image = Media::ResourceBuffer::makeForOverwrite(w, h);
            call.object.image_width = width;
            call.object.image_height = height;
        }
        Media::ResourceBuffer upload(0, 0, kRgba8);
        upload.copyFromRGBA(kRgba8, static_cast<const std::uint8_t*>(source), w, h);
        Shader::ShaderList& shaders = Resource::ResourceService::Get().shaderList;
        shaders.premultiplyShader.drawResourceToResourceNoConstant(*call.image, upload, nullptr);
    });
}

// The buffer's channel the plug-in means: the second one when it asks for
// a channel other than 0 and there is one, else the first.
float* channelOf(Media::AudioBuffer& buffer, std::int32_t channel)
{
    // Channel 1 of a mono buffer gives the first channel; in a stereo buffer 1, 5 and -1 all give
    // the second.
    return buffer.getChannelData(channel != 0 && buffer.channels > 1 ? 1 : 0);
}

// A stereo buffer of the block's length, zeroed: a buffer the plug-in sets
// only in part must not carry noise or NaN into the mix.
void makeAudioBuffer(AudioCall& call)
{
    call.buffer = std::make_unique<Media::AudioBuffer>();
    // Two channels match the channel_count that filterAudio reports when it has no audio to pass
    // on.
    call.buffer->allocate(call.blockLength, 2);
    call.buffer->clear();
}

void getSampleData(float* destination, std::int32_t channel)
{
    AudioCall& call = audioCall();
    sheltered(call.error, [&] {
        // Reading before anything was set gives silence. It also creates the buffer, so a plug-in
        // that then answers true yields a silent block and not null.
        if (!call.buffer)
            makeAudioBuffer(call);
        if (destination != nullptr && call.buffer->samples != 0)
            std::memcpy(destination, channelOf(*call.buffer, channel), call.buffer->samples * sizeof(float));
    });
}

void setSampleData(const float* source, std::int32_t channel)
{
    AudioCall& call = audioCall();
    sheltered(call.error, [&] {
        if (!call.buffer)
            makeAudioBuffer(call);
        // A whole block is copied each time, so source must hold as many floats as sample_count
        // told the plug-in.
        if (source != nullptr && call.buffer->samples != 0)
            std::memcpy(channelOf(*call.buffer, channel), source, call.buffer->samples * sizeof(float));
    });
}

// round(rate × frame × scale ÷ videoRate), halves away from zero.
std::int64_t sampleOf(std::int32_t sampleRate, std::int64_t frame, std::int32_t rate, std::int32_t scale)
{
    // At 48000 Hz and 30000/1001 frames per second, frame 1 falls on 1601.6 and gives 1602.
    return Render::frameToSample(sampleRate, frame, rate, scale);
}

void fillInfo(Render::RenderObject& context, FILTER_SCENE_INFO& scene, FILTER_OBJECT_INFO& object)
{
    // Both records are static and still hold the last call's values; clearing them keeps these
    // from showing through when there is no scene or object.
    scene = {};
    object = {};
    if (const Edit::Scene* current = context.scene) {
        scene.width = current->getFrameWidth();
        scene.height = current->getFrameHeight();
        scene.rate = current->getVideoRate();
        scene.scale = current->getVideoScale();
        scene.sample_rate = current->audioRate;
    }
    const Edit::Object* owner = context.object;
    if (owner == nullptr)
        return;
    object.id = static_cast<std::int64_t>(owner->serial);
    // Frames count from the object's start, shifted by frameOffset. With start 100, end 199 and
    // offset 0, context frame 130 gives frame 30 of 100; the end frame is included, hence the + 1
    // below. An offset of 10 gives frame 20 of 90.
    object.frame = context.frame - owner->start - context.frameOffset;
    object.frame_count = owner->end - context.frameOffset - owner->start + 1;
    // Without a scene the rate is 0, and both times stay 0 instead of being divided by it.
    if (scene.rate != 0) {
        object.time = (context.time - owner->start - context.frameOffset) * scene.scale / scene.rate;
        // The cast keeps the division from being done in integers: 300 frames at 30000/1001 last
        // 10.01 seconds.
        object.total_time = static_cast<double>(scene.scale) * object.frame_count / scene.rate;
    }
}

// A plug-in text read inside the guard; null refuses the item.
std::wstring itemText(const char16_t* text, const std::wstring& plugin)
{
    // Serves the type and the name alike, so a missing name is also reported as an invalid item
    // type.
    if (text == nullptr)
        throw System::makeException(kBuildPlace, "invalid item type", nullptr);
    return readPluginText(text, "FILTER_ITEM", kBuildPlace, plugin);
}

// A copy of the plug-in's item record of kind Record, read inside the guard.
template <typename Record>
Record readRecord(FILTER_ITEM* record, const std::wstring& plugin)
{
    // Copies the full size of Record, so the caller must already know the record's kind from its
    // type text; only the common FILTER_ITEM head may be read before that.
    return guardedCall([record] { return *reinterpret_cast<const Record*>(record); }, "memcpy", kBuildPlace, &plugin);
}

// Writes value into the value field of the plug-in's item record of kind
// Record, inside the guard.
template <typename Record, typename Value>
void writeRecordValue(FILTER_ITEM* record, Value value, const std::wstring& plugin)
{
    // Changes the plug-in's own memory, and only the value field; the rest of the record stays as
    // the plug-in made it.
    guardedCall([record, value] { reinterpret_cast<Record*>(record)->value = value; }, "memcpy", kWriteBackPlace,
                &plugin);
}

} // namespace

// Walks the plug-in's null-terminated record list and makes one item for each record, in the same
// order. updateTableItems relies on this, as it pairs items and records by index alone.
FilterPluginEffect::FilterPluginEffect(const FilterPlugin& plugin)
    : EffectBase(plugin.getName().c_str(), plugin.getEffectType(), plugin.getMedia()), plugin_(plugin)
{
    // The information text stands as the plug-in's name in the reports of the guarded reads.
    const std::wstring& information = plugin.getInformation();
    FILTER_ITEM* const* records = plugin.getTable().items;
    for (std::size_t index = 0;; ++index) {
        // Even fetching the pointer is guarded, because a list without its closing null would be
        // read past its end.
        FILTER_ITEM* record =
            guardedCall([records, index] { return records[index]; }, "memcpy", kBuildPlace, &information);
        if (record == nullptr)
            break;
        const FILTER_ITEM head = readRecord<FILTER_ITEM>(record, information);
        const std::wstring type = itemText(head.type, information);
        const std::wstring name = itemText(head.name, information);
        if (type == L"track") {
            const auto track = readRecord<FILTER_ITEM_TRACK>(record, information);
            ownedItems_.push_back(
                std::make_unique<Effect::EffectItemNumber>(items, name, track.value, track.s, track.e, track.step));
        } else if (type == L"check") {
            const auto check = readRecord<FILTER_ITEM_CHECK>(record, information);
            ownedItems_.push_back(std::make_unique<Effect::EffectItemCheck>(items, name, check.value));
        } else if (type == L"color") {
            const auto color = readRecord<FILTER_ITEM_COLOR>(record, information);
            // The record packs the colour as 0xRRGGBB: 0x12AB34 gives red 0x12, green 0xAB and
            // blue 0x34, each cast keeping the low byte.
            ownedItems_.push_back(std::make_unique<Effect::EffectItemColor>(
                items, name, static_cast<std::uint8_t>(color.value >> 16), static_cast<std::uint8_t>(color.value >> 8),
                static_cast<std::uint8_t>(color.value)));
        } else if (type == L"select") {
            const auto select = readRecord<FILTER_ITEM_SELECT>(record, information);
            if (select.list == nullptr)
                throw System::makeException(kBuildPlace, "invalid item type", nullptr);
            // Lists are kept by item name. A second select item of the same name takes the first
            // one's list, and its own is not read beyond the null test above; only its value is
            // its own.
            std::shared_ptr<Effect::EffectItemSelect::SharedList>& list = selectLists_[name];
            if (!list) {
                list = std::make_shared<Effect::EffectItemSelect::SharedList>();
                for (std::size_t entry = 0;; ++entry) {
                    const FILTER_ITEM_SELECT_ENTRY choice = guardedCall([&select, entry] { return select.list[entry]; },
                                                                        "memcpy", kBuildPlace, &information);
                    // An entry with a null name ends the list; its value is not used.
                    if (choice.name == nullptr)
                        break;
                    list->addItem(choice.value, readPluginText(choice.name, "FILTER_ITEM_SELECT_ENTRY.name",
                                                               kBuildPlace, information));
                }
            }
            ownedItems_.push_back(std::make_unique<Effect::EffectItemSelect>(items, name, select.value, list));
        } else if (type == L"file") {
            const auto file = readRecord<FILTER_ITEM_FILE>(record, information);
            if (file.filefilter == nullptr)
                throw System::makeException(kBuildPlace, "invalid item type", nullptr);
            // A null path is allowed and means that no file is chosen, unlike a null filter, which
            // refuses the item.
            const std::wstring path =
                file.value == nullptr ? std::wstring()
                                      : readPluginText(file.value, "FILTER_ITEM_FILE.value", kBuildPlace, information);
            // The item keeps a pointer into the map's text: a second file
            // item of the same name shares the first one's filter, which
            // stays untouched.
            const auto [entry, added] = fileFilters_.try_emplace(name);
            if (added)
                entry->second =
                    readPluginFilter(file.filefilter, "FILTER_ITEM_FILE.filefilter", kBuildPlace, information);
            ownedItems_.push_back(
                std::make_unique<Effect::EffectItemFile>(items, name, entry->second.c_str(), path));
        } else {
            // Skipping an unknown type would shift the later items against their records, so the
            // whole effect is refused.
            throw System::makeException(kBuildPlace, "invalid item type", nullptr);
        }
    }
}

FilterPluginEffect::~FilterPluginEffect()
{
    // The order matters: items refers to objects that ownedItems_ owns, and the file items point
    // into the texts of fileFilters_. Whatever refers to something goes before what it refers to.
    items.clear();
    ownedItems_.clear();
    fileFilters_.clear();
    selectLists_.clear();
}

// Must run with the plug-in's call mutex held. The records are one set shared by the effects made
// from this plug-in, so they are filled anew before each call; otherwise the function could see
// another effect's values.
void FilterPluginEffect::updateTableItems(Render::RenderObject& object)
{
    const std::wstring& information = plugin_.getInformation();
    FILTER_ITEM* const* records = plugin_.getTable().items;
    for (std::size_t index = 0; index < items.size(); ++index) {
        Effect::EffectItem* item = items[index];
        FILTER_ITEM* record =
            guardedCall([records, index] { return records[index]; }, "memcpy", kWriteBackPlace, &information);
        if (record == nullptr)
            return;
        // A record's kind follows its item's; an item of another class
        // throws "invalid effect item type." (EffectItem::to).
        switch (item->kind) {
        case Effect::ItemKind::Number: {
            // The value passes through float, so the plug-in sees single precision in a double:
            // 0.1 arrives as about 0.1000000015.
            const double value = static_cast<float>(item->to<Effect::EffectItemNumber>().getValue(object));
            writeRecordValue<FILTER_ITEM_TRACK>(record, value, information);
            break;
        }
        case Effect::ItemKind::Check:
            writeRecordValue<FILTER_ITEM_CHECK>(record, item->to<Effect::EffectItemCheck>().value, information);
            break;
        case Effect::ItemKind::File: {
            // Kept until the item changes: the plug-in reads it by pointer.
            std::u16string& path = filePaths_[item];
            path = System::toUtf16String(item->to<Effect::EffectItemFile>().path);
            // The pointer is taken after the assignment, which may have moved the text to other
            // storage.
            writeRecordValue<FILTER_ITEM_FILE>(record, path.c_str(), information);
            break;
        }
        case Effect::ItemKind::Color: {
            const auto& color = item->to<Effect::EffectItemColor>();
            // The reverse of the split in the constructor: 0x12, 0xAB and 0x34 give (18 × 256 +
            // 171) × 256 + 52 = 1223476, which is 0x12AB34.
            const std::uint32_t value = (static_cast<std::uint32_t>(color.red) * 256 + color.green) * 256 + color.blue;
            writeRecordValue<FILTER_ITEM_COLOR>(record, value, information);
            break;
        }
        case Effect::ItemKind::Select:
            writeRecordValue<FILTER_ITEM_SELECT>(record, item->to<Effect::EffectItemSelect>().value, information);
            break;
        default:
            // The constructor makes only the five kinds above.
            throw System::makeException(kWriteBackPlace, "invalid item type", nullptr);
        }
    }
}

std::unique_ptr<Media::ResourceBuffer> FilterPluginEffect::inputVideo(Render::RenderObject& object)
{
    // Starts without a picture, so the result is whatever the plug-in hands to setImageData.
    return filterVideo(object, nullptr);
}

std::unique_ptr<Media::ResourceBuffer> FilterPluginEffect::filterVideo(Render::RenderObject& object,
                                                                       std::unique_ptr<Media::ResourceBuffer> image)
{
    const char* place = type == Effect::EffectType::Input ? "Plugin::FilterPluginEffect::inputVideo"
                                                          : "Plugin::FilterPluginEffect::filterVideo";
    const auto proc = plugin_.getTable().func_proc_video;
    // Without a video function the picture passes through unchanged, and an input effect yields
    // null.
    if (proc == nullptr)
        return image;
    VideoCall& call = videoCall();
    // Taken before the records are written and held to the end of the method, so an audio call of
    // the same plug-in cannot replace the values while the function reads them.
    std::lock_guard lock(plugin_.getCallMutex());
    updateTableItems(object);
    fillInfo(object, call.scene, call.object);
    call.image = std::move(image);
    // A size of 0 × 0 tells the plug-in that there is no picture yet.
    call.object.image_width = call.image ? static_cast<std::int32_t>(call.image->getWidth()) : 0;
    call.object.image_height = call.image ? static_cast<std::int32_t>(call.image->getHeight()) : 0;
    call.record = {&call.scene, &call.object, &getImageData, &setImageData};
    // A call that ended in the catch below may have left an error here, which must not be blamed
    // on this one.
    call.error = nullptr;
    FILTER_PROC_VIDEO* record = &call.record;
    bool result = false;
    try {
        result = guardedCall([proc, record] { return proc(record); }, "table.func_proc_video", place,
                             &plugin_.getInformation());
    } catch (...) {
        // The state is static, so a picture left in it would stay in memory until the next video
        // call.
        call.image.reset();
        throw;
    }
    // Moved out before the error is rethrown, so the static state keeps no picture on that path
    // either.
    std::unique_ptr<Media::ResourceBuffer> output = std::move(call.image);
    if (std::exception_ptr error = std::exchange(call.error, nullptr))
        std::rethrow_exception(error);
    // When the plug-in answers false, the picture is dropped, even one it has just set, and the
    // caller gets null.
    return result ? std::move(output) : nullptr;
}

std::unique_ptr<Media::AudioBuffer> FilterPluginEffect::inputAudio(Render::RenderObject& object)
{
    return filterAudio(object, std::unique_ptr<Media::AudioBuffer>());
}

std::unique_ptr<Media::AudioBuffer> FilterPluginEffect::filterAudio(Render::RenderObject& object,
                                                                    std::unique_ptr<Media::AudioBuffer>&& audio)
{
    const char* place = type == Effect::EffectType::Input ? "Plugin::FilterPluginEffect::inputAudio"
                                                          : "Plugin::FilterPluginEffect::filterAudio";
    const auto proc = plugin_.getTable().func_proc_audio;
    // Without an audio function the samples pass through unchanged, as the picture does in
    // filterVideo.
    if (proc == nullptr)
        return audio;
    AudioCall& call = audioCall();
    std::lock_guard lock(plugin_.getCallMutex());
    updateTableItems(object);
    fillInfo(object, call.scene, call.object);
    const Render::SampleRange range =
        object.audioObject != nullptr ? object.audioObject->sampleRange : Render::SampleRange{};
    call.object.sample_index = range.objectOffset;
    if (const Edit::Object* owner = object.object) {
        const std::int32_t rate = call.scene.rate;
        const std::int32_t scale = call.scene.scale;
        // The difference of two rounded positions, not a rounded length, so that objects placed
        // end to end share their boundary sample. At 48000 Hz and 30000/1001, an object on frame 1
        // alone has 3203 - 1602 = 1601 samples, where rounding its length would give 1602. The end
        // frame is included, and it is widened before 1 is added so that the sum cannot overflow.
        call.object.sample_total =
            sampleOf(call.scene.sample_rate, static_cast<std::int64_t>(owner->end) + 1, rate, scale) -
            sampleOf(call.scene.sample_rate, owner->start, rate, scale);
    }
    // Given audio sets the block's length; otherwise the range of the audio object does, with a
    // negative count taken as 0.
    call.blockLength = audio ? audio->samples : static_cast<std::uint32_t>(std::max(range.count, 0));
    call.object.sample_count = static_cast<std::int32_t>(call.blockLength);
    call.object.channel_count = audio ? static_cast<std::int32_t>(audio->channels) : 2;
    // Only now, since the move empties audio and its length and channel count were needed above.
    call.buffer = std::move(audio);
    call.record = {&call.scene, &call.object, &getSampleData, &setSampleData};
    call.error = nullptr;
    FILTER_PROC_AUDIO* record = &call.record;
    bool result = false;
    try {
        result = guardedCall([proc, record] { return proc(record); }, "table.func_proc_audio", place,
                             &plugin_.getInformation());
    } catch (...) {
        // Frees the block at once instead of keeping it in the static state until the next audio
        // call.
        call.buffer.reset();
        throw;
    }
    std::unique_ptr<Media::AudioBuffer> output = std::move(call.buffer);
    if (std::exception_ptr error = std::exchange(call.error, nullptr))
        std::rethrow_exception(error);
    // Null comes back when the plug-in answers false, and also when it answers true but had no
    // input and called neither sample callback.
    return result ? std::move(output) : nullptr;
}

std::int32_t FilterPluginEffect::getMediaValue(std::int32_t what)
{
    // Answers 1 only for value 0 of an effect that handles both video and audio; anything else
    // gives 0.
    return what == 0 && media == Effect::EffectMedia::VideoAudio ? 1 : 0;
}

bool FilterPluginEffect::itemEvent(Effect::ItemEvent& event)
{
    return Effect::ScriptEffectDropFile::answerFileItemEvent(items, event);
}

bool FilterPluginEffect::acceptFile(std::int32_t, const std::wstring& path)
{
    for (Effect::EffectItem* item : items) {
        if (item->kind != Effect::ItemKind::File)
            continue;
        const auto found = fileFilters_.find(item->name);
        // The first file item decides alone, even when its filter does not match and a later
        // item's would. An index of 0 means that no filter entry fits the path.
        return found != fileFilters_.end() && System::FileName::findFilterIndex(found->second, path) != 0;
    }
    return false;
}

void FilterPluginEffect::setupSetting(Component::EffectSetting& setting)
{
    EffectBase::setupSetting(setting);
    Effect::ScriptEffectDropFile::installFileItemHover(items, setting);
}

std::shared_ptr<Effect::EffectBase> FilterPluginEffect::create()
{
    // Runs the constructor again on the same FilterPlugin, which is held by reference and must
    // outlive both effects.
    return std::make_shared<FilterPluginEffect>(plugin_);
}

} // namespace Plugin
