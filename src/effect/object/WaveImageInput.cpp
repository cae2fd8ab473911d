/*
 * Turns the sound of one frame into a waveform or spectrum picture. prepareVideo starts loading
 * the sound, from the audio cache for a file or from the audio worker for the scene; inputVideo
 * then collects it through getFrameAudio, reduces it to one row of floats and lets a pixel shader
 * draw the cells. In scene mode the two steps meet in the render object's previousFrame, so
 * prepareVideo must run first on the same object. Shaders and constant buffer sit in a
 * CommonResource that instances share, and nothing is drawn while an instance has none.
 */
#include "effect/object/WaveImageInput.h"

#include "component/EffectSetting.h"

#include "cache/AudioCache.h"
#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "edit/UpdateSection.h"
#include "effect/EffectShader.h"
#include "effect/EffectSourceTables.h"
#include "media/AudioBuffer.h"
#include "media/ColorHelper.h"
#include "media/ResourceBuffer.h"
#include "plugin/io/InputService.h"
#include "render/AudioRenderObject.h"
#include "render/RenderAudioWorker.h"
#include "render/RenderObject.h"
#include "render/RenderService.h"
#include "resource/ResourceService.h"
#include "translate/TranslateService.h"
#include "window/PopupMenu.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace Effect {

namespace {

// Used while no input service exists: every file.
constexpr wchar_t kAnyAudioFilter[] = L"AudioFile (*.*)\0*.*\0";

// The frame's sample window of the scene being rendered, at its audio rate.
Render::SampleRange frameSampleRange(const Render::RenderObject& object)
{
    Render::AudioRenderObject audio;
    // Only the base part is copied, because the range helper takes the audio type; the rate must
    // then be filled in separately, and is 0 without a scene.
    static_cast<Render::RenderObjectBase&>(audio) = object;
    audio.sampleRange.audioRate = object.scene ? object.scene->audioRate : 0;
    return Render::getFrameSampleRange(audio);
}

// (100 − space) × 0.005: 0.5 fills the cell, 0 leaves it empty.
float cellPad(std::int32_t space)
{
    // Space 20 gives 80 × 0.005 = 0.4 on that axis.
    return static_cast<float>((100 - space) * 0.005);
}

} // namespace

WaveImageInput::CommonResource::CommonResource()
{
    loadEffectShader(waveformShader, "waveImageWaveformShader");
    loadEffectShader(spectrumShader, "waveImageSpectrumShader");
    loadEffectShader(mirrorShader, "waveImageMirrorShader");
    constant0.create(nullptr, sizeof(Constant));
}

// Bases are constructed before members, so InputMovieEffect receives references to position, speed
// and file before those exist; its constructor may keep the references but must not read the
// items. The items themselves are built in the header's declaration order, whatever order is
// written here.
WaveImageInput::WaveImageInput()
    : EffectBase(kName, EffectType::Input, EffectMedia::Video),
      InputMovieEffect(*this, position, speed, file, nullptr, Audio),
      width(items, L"横幅", 800, 10, 4000, 1),
      height(items, L"高さ", 400, 10, 4000, 1),
      position(items, L"再生位置", 0, 0, 20000, 0.001, ItemKind::PlayPosition),
      speed(items, L"再生速度", 100, -2000, 2000, 0.01),
      volume(items, L"音量", 100, 0, 1000, 0.01),
      file(items, L"ファイル", kAnyAudioFilter, L""),
      color(items, L"波形の色", 0xFF, 0xFF, 0xFF),
      preset(items, L"波形のプリセット", 0.0f, 0.333f),
      spectrum(items, L"スペクトラム表示", false, 0.333f, 0.666f),
      mirror(items, L"ミラー表示", false, 0.666f, 1.0f),
      horizontalResolution(items, L"横解像度", 0, 0, 0, 4000),
      verticalResolution(items, L"縦解像度", 0, 0, 0, 4000),
      horizontalSpace(items, L"横スペース", 0, 0, 0, 100),
      verticalSpace(items, L"縦スペース", 0, 0, 0, 100)
{
    category = L"カスタムオブジェクト";
    speed.notifyChange = true;
    file.notifyChange = true;
    file.placeholder = kSceneAudioText;
    // The callback keeps a bare this, which holds because the button is a member of the same
    // effect and ends with it.
    preset.callback = [this] { showPresetMenu(); };
    // 0 is automatic: the image's own size, no gap.
    for (EffectItemInteger* automatic : {&horizontalResolution, &verticalResolution, &horizontalSpace, &verticalSpace})
        automatic->zeroText = L"---";
    initialize();
}

WaveImageInput::~WaveImageInput() = default;

std::shared_ptr<EffectBase> WaveImageInput::create()
{
    return std::make_shared<WaveImageInput>();
}

void WaveImageInput::createResource()
{
    // Without a device or resource service resource_ is left as it was; while it is empty, both
    // draw methods return nothing instead of failing.
    if (Media::Direct3DService::current() && Resource::ResourceService::current())
        resource_ = std::make_shared<CommonResource>();
}

void WaveImageInput::shareResource(EffectBase& prototype)
{
    // A prototype of another class leaves resource_ untouched. Otherwise both effects hold the
    // same shaders and the same constant buffer, which live until the last holder is gone.
    if (auto* other = dynamic_cast<WaveImageInput*>(&prototype))
        resource_ = other->resource_;
}

void WaveImageInput::setupSetting(Component::EffectSetting& setting)
{
    EffectBase::setupSetting(setting);
    if (Plugin::InputService* input = Plugin::InputService::current())
        file.filter = input->getAudioFilter().c_str();
    // Resting on the file control shows the file's information (event 100).
    Component::EffectItemBaseControl* control = setting.findItemControl(&file);
    // Without a control there is nothing to refresh, and the placeholder keeps its earlier text.
    if (control == nullptr)
        return;
    control->setUpdateEvent();
    // The empty path's text as getFileText gives it (translated when
    // translation is on); the panel is rebuilt when the language changes.
    static std::wstring shownSceneAudioText;
    // The string is static so that the text behind c_str() outlasts this call; a local string
    // would take it away on return.
    shownSceneAudioText =
        Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, std::wstring(kSceneAudioText));
    file.placeholder = shownSceneAudioText.c_str();
    // Comes after the new placeholder is set, so that the control can pick it up.
    control->updateValue();
}

// ---- the frame's sound ------------------------------------------------------------

void WaveImageInput::prepareVideo(Render::RenderObject& object)
{
    // An empty path selects the scene's sound. The pending block is parked in previousFrame, the
    // only place where getFrameAudio looks for it.
    if (file.path.empty()) {
        Render::RenderService* render = Render::RenderService::current();
        if (render && object.scene)
            object.previousFrame = render->getAudioWorker().requestPreInputAudio(*object.scene, object.frame);
        return;
    }
    // Beyond the end of the file there is nothing to preload. getFrameAudio makes the same test,
    // so both steps agree on which frames are silent.
    if (!updateMediaInfo() || getAudioTime(object) >= getMediaInfo().length)
        return;
    // The cache, range and last argument match those of readSourceAudio in getFrameAudio, so the
    // draw asks for the very sound preloaded here; change both together.
    preloadSourceAudio(cache_, object, frameSampleRange(object), 0);
}

std::unique_ptr<Media::AudioBuffer> WaveImageInput::getFrameAudio(Render::RenderObject& object)
{
    if (!file.path.empty()) {
        if (!updateMediaInfo() || getAudioTime(object) >= getMediaInfo().length)
            return nullptr;
        std::unique_ptr<Media::AudioBuffer> block = readSourceAudio(cache_, object, frameSampleRange(object), 0);
        // A block without samples is reported as no block, so inputVideo makes no picture for it.
        if (!block || block->samples == 0)
            return nullptr;
        return block;
    }
    // previousFrame may be empty or hold another kind of object; the cast lets only an audio block
    // requested by prepareVideo through.
    auto* pending = dynamic_cast<Render::RenderAudioWorker::RenderingBuffer*>(object.previousFrame.get());
    if (!pending)
        return nullptr;
    // The audio worker sets the event on every way out of its render, so
    // this wait ends; the block is another thread's until then.
    pending->event.wait();
    // The sample count may be read only after the wait, since the worker can still be filling the
    // block before it.
    if (pending->samples == 0)
        return nullptr;
    // The pending block still belongs to previousFrame, so the caller gets a copy of its own. It
    // has two channels because drawWaveform reads channels 0 and 1.
    auto block = std::make_unique<Media::AudioBuffer>();
    block->allocate(pending->samples, 2);
    block->copyFrom(0, *pending, 0, pending->samples);
    return block;
}

std::unique_ptr<Media::ResourceBuffer> WaveImageInput::inputVideo(Render::RenderObject& object)
{
    std::unique_ptr<Media::AudioBuffer> block = getFrameAudio(object);
    if (!block)
        return nullptr;
    // The mirror setting counts only within drawSpectrum; a waveform ignores it.
    return spectrum.value ? drawSpectrum(object, *block) : drawWaveform(object, *block);
}

// ---- drawing ------------------------------------------------------------------------

std::unique_ptr<Media::ResourceBuffer> WaveImageInput::createSampleTexture(const float* values, std::uint32_t count)
{
    // Values past the limit are dropped: 10000 values give a texture 8000 wide. A count of 0 gives
    // no texture, as Direct3D cannot create one of zero width.
    const std::uint32_t used = std::min(count, kMaxValues);
    if (used == 0)
        return nullptr;
    auto texture = std::make_unique<Media::ResourceBuffer>(used, 1, Media::DxgiFormat::R32_FLOAT);
    // The second field is the row's length in bytes, 4 per value, so 8000 values make 32000.
    const Media::SubresourceData initial{values, used * static_cast<std::uint32_t>(sizeof(float))};
    texture->createTexture2D(&initial);
    return texture;
}

std::unique_ptr<Media::ResourceBuffer> WaveImageInput::drawCells(Render::RenderObject& object,
                                                                 Media::PixelShader& shader, const float* values,
                                                                 std::uint32_t count, std::int32_t columns,
                                                                 std::int32_t rows, float vol)
{
    // The size is rounded to whole pixels, so 799.6 becomes 800. The callers round in the same
    // way, which keeps their column and row counts in step with this picture.
    const auto w = static_cast<std::int32_t>(std::lround(width.getValue(object)));
    const auto h = static_cast<std::int32_t>(std::lround(height.getValue(object)));
    std::unique_ptr<Media::ResourceBuffer> samples = createSampleTexture(values, count);
    if (!samples || w <= 0 || h <= 0)
        return nullptr;
    auto image = std::make_unique<Media::ResourceBuffer>(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h));

    const Media::ColorF rgba = color.getColor(&object);
    // Zeroing the block first gives the unused tail a defined value before all 48 bytes are
    // uploaded.
    Constant constant{};
    constant.color[0] = rgba.r;
    constant.color[1] = rgba.g;
    constant.color[2] = rgba.b;
    constant.color[3] = rgba.a;
    constant.size[0] = w;
    constant.size[1] = h;
    // The column count is separate from the number of values: a waveform may spread 1600 samples
    // over 800 columns, while a spectrum passes its band count for both.
    constant.res[0] = columns;
    constant.res[1] = rows;
    constant.pad[0] = cellPad(horizontalSpace.value);
    constant.pad[1] = cellPad(verticalSpace.value);
    constant.vol = vol;
    // The buffer is shared with every effect that holds this CommonResource, so it must be
    // refilled before each draw or another effect's colour and size would apply. Both callers have
    // already checked resource_.
    resource_->constant0.update(&constant);

    Media::Direct3DService& device = *Media::Direct3DService::current();
    device.context->setConstantBuffer(Platform::GpuShaderStage::Pixel, 0, resource_->constant0.buffer.get());
    device.bindPixelSampler0(Resource::ResourceService::Get().samplerStateList[0].createResource());
    // Samples are the source and the picture the target; the constants and the sampler have to be
    // bound by now.
    shader.drawResourceToResource(*image, *samples, resource_->constant0, nullptr);
    return image;
}

std::unique_ptr<Media::ResourceBuffer> WaveImageInput::drawWaveform(Render::RenderObject& object,
                                                                    const Media::AudioBuffer& block)
{
    if (!resource_ || block.samples == 0)
        return nullptr;
    // One channel: the sum of both, as the mono conversion of a block makes
    // it.
    const std::uint32_t used = std::min(block.samples, kMaxValues);
    // Cut to the texture's limit here already, so that the column count below is held to the
    // samples really uploaded.
    std::vector<float> mono(used);
    const float* left = block.getChannelData(0);
    const float* right = block.getChannelData(1);
    for (std::uint32_t i = 0; i < used; ++i)
        mono[i] = left[i] + right[i];

    const auto w = static_cast<std::int32_t>(std::lround(width.getValue(object)));
    const auto h = static_cast<std::int32_t>(std::lround(height.getValue(object)));
    // A chosen resolution is limited by the samples, not by the width: with 1600 samples, 1000
    // stays 1000 even on a picture 800 wide, and 2000 becomes 1600. The automatic 0 takes the
    // width unchecked.
    const std::int32_t columns =
        horizontalResolution.value >= 1 ? std::min(horizontalResolution.value, static_cast<std::int32_t>(used)) : w;
    // Rows never exceed the height: 500 on a height of 400 gives 400, as does 0.
    const std::int32_t rows =
        verticalResolution.value >= 1 && verticalResolution.value <= h ? verticalResolution.value : h;
    // Volume 100 gives 0.25. Two channels at full scale add up to ±2, which this factor brings to
    // ±0.5.
    const auto vol = static_cast<float>(volume.getValue(object) / 100.0 * 0.25);
    return drawCells(object, resource_->waveformShader, mono.data(), used, columns, rows, vol);
}

std::unique_ptr<Media::ResourceBuffer> WaveImageInput::drawSpectrum(Render::RenderObject& object,
                                                                    const Media::AudioBuffer& block)
{
    if (!resource_ || block.samples == 0)
        return nullptr;
    const auto w = static_cast<std::int32_t>(std::lround(width.getValue(object)));
    const auto h = static_cast<std::int32_t>(std::lround(height.getValue(object)));
    // Unlike in drawWaveform, the width is the limit: on a picture 800 wide, both 0 and 1000 give
    // 800 columns.
    const std::int32_t columns =
        horizontalResolution.value >= 1 && horizontalResolution.value <= w ? horizontalResolution.value : w;
    const std::int32_t rows =
        verticalResolution.value >= 1 && verticalResolution.value <= h ? verticalResolution.value : h;
    const std::vector<float> bands = block.getSpectrum(columns);
    // The number of bands returned counts from here on, not the number asked for. It serves as
    // both value count and column count, giving one column per band; with no bands drawCells
    // returns nothing.
    const auto used = static_cast<std::uint32_t>(std::min<std::size_t>(bands.size(), kMaxValues));
    // Volume 100 gives 1/8192 and volume 200 twice that; the waveform's factor is different
    // because band values are scaled differently from samples.
    const auto vol = static_cast<float>(volume.getValue(object) / 100.0 / 8192.0);
    Media::PixelShader& shader = mirror.value ? resource_->mirrorShader : resource_->spectrumShader;
    return drawCells(object, shader, bands.data(), used, static_cast<std::int32_t>(used), rows, vol);
}

// ---- items and events ---------------------------------------------------------------

std::wstring WaveImageInput::getDisplayName()
{
    if (file.path.empty())
        return EffectBase::getDisplayName();
    // Either separator counts, so "a\b/c.wav" gives "c.wav". A path without one is shown whole.
    const auto slash = file.path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? file.path : file.path.substr(slash + 1);
}

std::wstring WaveImageInput::getFileText() const
{
    if (!file.path.empty())
        return file.path;
    if (Translate::TranslateService::isEnabled())
        return Translate::TranslateService::getText(Translate::TranslateService::Table::Effect, kSceneAudioText);
    return kSceneAudioText;
}

bool WaveImageInput::acceptFile(std::int32_t, const std::wstring& path)
{
    // While no input service exists, every file is refused.
    Plugin::InputService* input = Plugin::InputService::current();
    return input && input->getInputFile(path, Audio) != nullptr;
}

bool WaveImageInput::itemEvent(ItemEvent& event)
{
    switch (event.type) {
    case 1: {
        // For this type the value carries the address of the changed item. It is only compared,
        // never read through, and whatever is not speed is treated as a file change.
        const auto* item = reinterpret_cast<const EffectItem*>(event.value);
        if (item == &speed)
            return onSpeedChanged(event);
        return onFileChanged(event);
    }
    case 2: {
        // A null path becomes empty text, the value that stands for the scene's sound throughout
        // this class.
        const auto* path = reinterpret_cast<const wchar_t*>(event.value);
        return setFile(event, path ? path : L"");
    }
    // One handler takes all three types and gets the whole event, type included.
    case 3:
    case 4:
    case 5:
        return onObjectRangeChanged(event);
    case 100:
        showMediaInfo();
        return true;
    default:
        return false;
    }
}

// ---- presets ------------------------------------------------------------------------

void WaveImageInput::buildPresetMenu(Window::BaseMenu& menu)
{
    // Each callback holds a bare this and a reference into the preset table, so both must still
    // exist when an entry is chosen.
    for (const SourceTables::WaveformPreset& entry : SourceTables::waveformPresets())
        menu.insertItem(entry.name, [this, &entry] { applyPreset(entry); });
}

void WaveImageInput::showPresetMenu()
{
    Window::PopupMenu menu;
    buildPresetMenu(menu);
    menu.show(nullptr);
}

void WaveImageInput::applyPreset(const SourceTables::WaveformPreset& chosen)
{
    Edit::EditService* edit = Edit::EditService::current();
    if (!edit)
        return;
    // Opened before the undo step and kept to the end of the method, so the item writes and the
    // flags below all fall within one section.
    Edit::UpdateSection scope(*edit);
    // Must come before the first write, so that undo can bring the old values back. An empty
    // result means there is no object to change.
    const std::shared_ptr<Edit::Object> shown = beginMenuUndo(*edit, scope);
    if (!shown)
        return;
    horizontalResolution.value = chosen.horizontalResolution;
    verticalResolution.value = chosen.verticalResolution;
    horizontalSpace.value = chosen.horizontalSpacing;
    verticalSpace.value = chosen.verticalSpacing;
    spectrum.value = chosen.spectrum != 0;
    mirror.value = chosen.mirror != 0;
    // Set only after the values are written; the early return above leaves the section without any
    // request.
    scope.updateEffectState = true;
    scope.notifyObject = true;
    scope.object = shown;
}

} // namespace Effect
