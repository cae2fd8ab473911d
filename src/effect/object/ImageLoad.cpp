#include "effect/object/ImageLoad.h"

#include "component/EffectSetting.h"

#include "cache/CacheService.h"
#include "dialog/ErrorDialog.h"
#include "edit/Object.h"
#include "edit/UpdateSection.h"
#include "effect/EffectSourceTables.h"
#include "effect/MovementBase.h"
#include "media/ResourceBuffer.h"
#include "plugin/io/InputService.h"
#include "render/RenderObject.h"
#include "system/File.h"
#include "system/FileName.h"
#include "system/StringHelper.h"
#include "window/ToolTips.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace Effect {

namespace {

// Used while no input service exists: every file.
constexpr wchar_t kAnyImageFilter[] = L"ImageFile (*.*)\0*.*\0";

// The digits as a base-10 number; false when they do not fit 32 bits.
bool parseNumber(const std::wstring& digits, std::int32_t& number)
{
    const std::string narrow(digits.begin(), digits.end()); // ASCII digits only
    const auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), number);
    return error == std::errc() && end == narrow.data() + narrow.size();
}

// The text after the last "/" or "\".
std::wstring fileNameOf(const std::wstring& path)
{
    const auto slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

bool isNoMovement(const EffectItemNumber& item)
{
    return !item.movement || item.movement->name == L"移動無し";
}

} // namespace

ImageLoad::ImageLoad()
    : EffectBase(kName, EffectType::Input, EffectMedia::Video),
      file(items, L"ファイル", kAnyImageFilter, L""),
      displayNumber(items, L"表示番号", 0, 0, 10000, 1),
      sequence(items, L"連番ファイル", false)
{
    file.notifyChange = true;
    sequence.notifyChange = true;
    updateItemVisibility();
}

void ImageLoad::setupSetting(Component::EffectSetting& setting)
{
    EffectBase::setupSetting(setting);
    // The service's filter text is rebuilt on the main thread when its
    // readers change, which may move its characters: the item points at
    // them afresh whenever its panel is set up, and at a constant text
    // before (an effect may outlive a rebuild).
    if (Plugin::InputService* input = Plugin::InputService::current())
        file.filter = input->getImageFilter().c_str();
    // Resting on the file control shows the file's information (event 100).
    if (Component::EffectItemBaseControl* control = setting.findItemControl(&file))
        control->setUpdateEvent();
}

ImageLoad::~ImageLoad() = default;

std::shared_ptr<EffectBase> ImageLoad::create()
{
    return std::make_shared<ImageLoad>();
}

std::wstring ImageLoad::getImageFilter()
{
    if (Plugin::InputService* input = Plugin::InputService::current())
        return input->getImageFilter();
    return std::wstring(kAnyImageFilter, std::size(kAnyImageFilter) - 1);
}

std::unique_ptr<Media::ResourceBuffer> ImageLoad::inputVideo(Render::RenderObject& object)
{
    if (file.path.empty() || !cache_)
        return nullptr;
    return cache_->getVramCache().getRenderBuffer(getSequenceFileName(object));
}

void ImageLoad::prepareVideo(Render::RenderObject& object)
{
    if (file.path.empty() || !cache_)
        return;
    cache_->getVramCache().preload(getSequenceFileName(object));
}

bool ImageLoad::describeVideo(Render::RenderObject& object, std::wstring& key)
{
    if (file.path.empty() || !cache_)
        return false;
    key += kName;
    key += L'\x1f';
    key += getSequenceFileName(object);
    return true;
}

std::wstring ImageLoad::getDisplayName()
{
    if (!file.path.empty())
        return fileNameOf(file.path);
    return EffectBase::getDisplayName();
}

bool ImageLoad::acceptFile(std::int32_t, const std::wstring& path)
{
    return System::FileName::findFilterIndex(getImageFilter(), path) != 0;
}

void ImageLoad::updateItemVisibility()
{
    displayNumber.shown = sequence.value;
}

void ImageLoad::invalidateSequence()
{
    std::lock_guard lock(mutex_);
    built_ = false;
}

bool ImageLoad::itemEvent(ItemEvent& event)
{
    switch (event.type) {
    case 2: {
        // A file handed over: an object made from a dropped file.
        invalidateSequence();
        const auto* path = reinterpret_cast<const wchar_t*>(event.value);
        file.setFilePath(path ? path : L"");
        return true;
    }
    case 1: {
        const auto* item = reinterpret_cast<const EffectItem*>(event.value);
        invalidateSequence();
        if (item == &sequence) {
            if (event.scope) {
                event.scope->updateLayer = true;
                event.scope->updateEffect = true;
                event.scope->updateSection = true;
                event.scope->updateEffectState = true;
            }
            updateItemVisibility();
            return true;
        }
        if (file.path.empty())
            return false;
        Plugin::InputService* input = Plugin::InputService::current();
        if (!input || !input->getInputFile(file.path, 1)) {
            file.path.clear();
            Dialog::postError(L"このファイルには対応していません");
            return false;
        }
        return true;
    }
    case kShowInfoEvent:
        showImageInfo();
        return true;
    default:
        return false;
    }
}

void ImageLoad::showImageInfo()
{
    if (file.path.empty())
        return;
    Plugin::InputService* input = Plugin::InputService::current();
    const std::shared_ptr<Plugin::InputFile> opened = input ? input->getInputFile(file.path, 1) : nullptr;
    std::wstring text = file.path;
    if (opened) {
        text += L"\nImage: " + std::to_wstring(opened->width) + L" x " + std::to_wstring(opened->height) + L" \n";
        text += L"Plugin: ";
        if (opened->reader)
            text += opened->reader->getName();
    }
    Window::ToolTips::showAtCursor(text, -1);
}

void ImageLoad::buildSequence()
{
    built_ = true;
    numbers_.clear();
    lowest_ = highest_ = 0;
    prefix_.clear();
    extension_.clear();
    if (!sequence.value)
        return;
    const std::wregex& pattern = SourceTables::numberedFilePattern();
    std::wsmatch chosen;
    if (!std::regex_match(file.path, chosen, pattern))
        return;
    std::int32_t first = 0;
    if (!parseNumber(chosen[2].str(), first))
        return; // too long a number: the chosen file alone
    prefix_ = chosen[1].str();
    extension_ = chosen[3].str();
    lowest_ = highest_ = first;

    // The stem without its folder, as the listed names carry it.
    const auto slash = prefix_.find_last_of(L'/');
    const std::wstring stem = slash == std::wstring::npos ? prefix_ : prefix_.substr(slash + 1);
    std::wstring listPattern = prefix_ + L"*" + extension_;
    System::FileName::expandVariable(listPattern);
    for (const System::FileEntry& entry : System::File::findFiles(listPattern, nullptr)) {
        const std::wstring& name = entry.path;
        std::wsmatch listed;
        if (!std::regex_match(name, listed, pattern))
            continue;
        // The whole digit run between the stem and the extension: the
        // expression's stem needs one character, so for a name of digits
        // alone (0010.png) its digit group lacks the first digit. Names with
        // anything else between stem and digits (shot_x_12.png under
        // shot_*.png) belong to another sequence.
        const auto extensionLength = static_cast<std::size_t>(listed[3].length());
        if (name.size() < stem.size() + extensionLength + 1)
            continue;
        const std::wstring digits = name.substr(stem.size(), name.size() - stem.size() - extensionLength);
        if (!std::all_of(digits.begin(), digits.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; }))
            continue;
        std::int32_t number = 0;
        if (!parseNumber(digits, number)) {
            // One number too long for 32 bits empties the sequence: the
            // chosen file is shown on every frame.
            numbers_.clear();
            lowest_ = highest_ = 0;
            return;
        }
        if (number < lowest_)
            continue;
        highest_ = std::max(highest_, number);
        // The first listed name wins (img_7.png before img_007.png).
        numbers_.emplace(number, name);
    }
}

std::wstring ImageLoad::getSequenceFileName(const Render::RenderObject& object)
{
    if (!sequence.value)
        return file.path;
    std::lock_guard lock(mutex_);
    if (!built_)
        buildSequence();
    if (numbers_.empty())
        return file.path;
    std::int64_t wanted = 0;
    if (isNoMovement(displayNumber) && !displayNumber.values.empty() && displayNumber.values.front() == 0)
        wanted = object.object ? static_cast<std::int64_t>(object.frame) - object.object->start : 0;
    else
        wanted = std::lround(displayNumber.getValue(object));
    const std::int64_t clamped = std::clamp<std::int64_t>(wanted, lowest_, highest_);
    const auto slash = prefix_.find_last_of(L'/');
    const std::wstring folder = slash == std::wstring::npos ? std::wstring() : prefix_.substr(0, slash + 1);
    // The last existing number at or below the wanted one; none below
    // lowest is stored.
    auto found = numbers_.upper_bound(static_cast<std::int32_t>(clamped));
    if (found == numbers_.begin())
        return file.path;
    return folder + std::prev(found)->second;
}

} // namespace Effect
