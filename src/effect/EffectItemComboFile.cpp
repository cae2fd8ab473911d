/*
 * Implements items that choose between list entries and files, and a mask item that can also take
 * a scene and turns its choice into an image. In the combo item a non-negative index selects a
 * list entry and -1 hands over to the path; the mask item looks at the scene first, then the
 * index, then the path. Readers and setters keep these fields consistent by clearing the ones that
 * lose. Rendering follows the same precedence: preloadMask can queue a picture ahead, and
 * getMaskBuffer later fetches or creates it.
 */
#include "effect/EffectItemComboFile.h"

#include "edit/EditService.h"
#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemFile.h"
#include "effect/FigureSet.h"
#include "effect/ImageSource.h"
#include "effect/ItemControlFactory.h"
#include "media/ImageBuffer.h"
#include "media/ResourceBuffer.h"
#include "render/RenderObject.h"
#include "render/ResourceCache.h"
#include "system/NumberText.h"
#include "system/StringHelper.h"

#include <stdexcept>

namespace Effect {

namespace {

std::shared_ptr<Edit::Scene> findScene(std::int32_t id)
{
    auto* edit = Edit::EditService::current();
    return edit ? edit->getProject().getScene(id) : nullptr;
}

std::shared_ptr<Edit::Scene> findSceneByName(const std::wstring& name)
{
    auto* edit = Edit::EditService::current();
    return edit ? edit->getProject().findSceneByName(name) : nullptr;
}

} // namespace

// ---- Combo file ---------------------------------------------------------------

EffectItemComboFile::EffectItemComboFile(ItemList& owner, std::uint8_t kind, std::wstring name,
                                         EffectItemSelect::SharedList* list, const wchar_t* filter, std::int32_t index)
    : EffectItem(owner, kind, std::move(name)), list(list), filter(filter), index(index)
{
}

// The list pointer is copied, not the list, so a clone sees later changes to the shared entries.
EffectItemComboFile::EffectItemComboFile(const EffectItemComboFile& source, std::nullptr_t)
    : EffectItem(source, nullptr), list(source.list), filter(source.filter), index(source.index), path(source.path)
{
}

void EffectItemComboFile::copyFrom(const EffectItem& other)
{
    const auto& source = other.to<EffectItemComboFile>();
    index = source.index;
    path = source.path;
}

bool EffectItemComboFile::isEqual(const EffectItem& other) const
{
    const auto& source = other.to<EffectItemComboFile>();
    return index == source.index && path == source.path;
}

std::unique_ptr<EffectItem> EffectItemComboFile::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemComboFile(*this, nullptr));
}

std::string EffectItemComboFile::toString() const
{
    if (index < 0)
        return System::toUtf8String(path);
    // A figure set that was not loaded (or lost the entry) has no name for
    // the index: the item saves as empty rather than failing the whole save.
    if (!list->hasValue(index))
        return {};
    return System::toUtf8String(list->getName(index));
}

void EffectItemComboFile::fromString(const std::string& text)
{
    const std::wstring wide = System::toWideString(std::string_view(text));
    const auto it = list->values.find(wide);
    if (it != list->values.end()) {
        path.clear();
        // A name can be known while the list does not have its value; the first value is then
        // chosen instead of an index that has no entry.
        index = list->hasValue(it->second) ? it->second : list->firstValue();
    } else if (wide.find(L'.') != std::wstring::npos) {
        path = normalizeItemPath(wide, "Effect::EffectItemComboFile::fromString");
        index = -1;
    }
}

void EffectItemComboFile::fromSkoKeyValue(const std::string& value, const std::wstring& /*key*/,
                                          const wchar_t* /*effectName*/, bool /*plain*/)
{
    // One or two characters can be an entry number, longer text is taken as a name or file: "12"
    // picks value 12 if the list has it, while "100" is looked up as a name.
    if (value.size() > 2) {
        fromString(value);
        return;
    }
    std::int32_t number = 0;
    try {
        number = System::textToInt(value);
    } catch (const std::invalid_argument&) {
        fromString(value);
        return;
    }
    path.clear();
    index = list->hasValue(number) ? number : list->firstValue();
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemComboFile::createControl(
    Window::WindowControl* parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeItemControl(ItemControlType::ComboFile, parent, effect, *this);
}

void EffectItemComboFile::setFilePath(const std::wstring& value)
{
    if (value.empty())
        return;
    path = normalizeItemPath(value, "Effect::EffectItemComboFile::setFilePath");
    index = -1;
}

std::wstring EffectItemComboFile::getDisplayName() const
{
    if (index >= 0)
        return list->getDisplayName(index);
    // Both separators count, whichever comes last: "a/b\c.png" shows as "c.png", and a path
    // without one is shown whole.
    const auto slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

EffectItemFigureSelect::EffectItemFigureSelect(ItemList& owner, std::wstring name, const wchar_t* figureName,
                                               std::uint8_t kind)
    : EffectItemComboFile(owner, kind, std::move(name), &FigureSet::names(), FigureSet::kFigureFileFilter, 1)
{
    if (figureName)
        index = list->getValue(figureName);
}

// ---- Mask select --------------------------------------------------------------

EffectItemMaskSelect::EffectItemMaskSelect(ItemList& owner, std::wstring name)
    : EffectItem(owner, ItemKind::MaskSelect, std::move(name)), figures(&FigureSet::names())
{
}

// fitSceneLength is a plain pointer that this item does not own. The clone follows the source's
// check until it is given another, so that check must still exist when getMaskTime runs on the
// clone.
EffectItemMaskSelect::EffectItemMaskSelect(const EffectItemMaskSelect& source, std::nullptr_t)
    : EffectItem(source, nullptr),
      figures(source.figures),
      index(source.index),
      scene(source.scene),
      path(source.path),
      fitSceneLength(source.fitSceneLength)
{
}

void EffectItemMaskSelect::copyFrom(const EffectItem& other)
{
    // The fitSceneLength link is left alone, so this item keeps using the check it was given.
    const auto& source = other.to<EffectItemMaskSelect>();
    index = source.index;
    scene = source.scene;
    path = source.path;
}

bool EffectItemMaskSelect::isEqual(const EffectItem& other) const
{
    const auto& source = other.to<EffectItemMaskSelect>();
    return index == source.index && scene == source.scene && path == source.path;
}

std::unique_ptr<EffectItem> EffectItemMaskSelect::clone() const
{
    return std::unique_ptr<EffectItem>(new EffectItemMaskSelect(*this, nullptr));
}

std::string EffectItemMaskSelect::toString() const
{
    if (scene >= 0) {
        // Scenes are kept by id and saved by name, so a renamed scene saves under its new name,
        // and one that is no longer found saves as empty text.
        const auto found = findScene(scene);
        return found ? System::toUtf8String(found->getName()) : std::string();
    }
    if (index >= 0)
        return figures->hasValue(index) ? System::toUtf8String(figures->getName(index)) : std::string();
    return System::toUtf8String(path);
}

void EffectItemMaskSelect::fromString(const std::string& text)
{
    const std::wstring wide = System::toWideString(std::string_view(text));
    const auto it = figures->values.find(wide);
    // The order settles clashes: a figure name hides a scene of the same name, and a scene whose
    // name contains a dot is found before the text is taken for a file.
    if (it != figures->values.end()) {
        path.clear();
        scene = -1;
        index = figures->hasValue(it->second) ? it->second : figures->firstValue();
    } else if (const auto named = findSceneByName(wide)) {
        setScene(named->getId());
    } else if (wide.find(L'.') != std::wstring::npos || wide.starts_with(L'*')) {
        path = normalizeItemPath(wide, "Effect::EffectItemMaskSelect::fromString");
        index = scene = -1;
    }
}

std::shared_ptr<Component::EffectItemBaseControl> EffectItemMaskSelect::createControl(
    Window::WindowControl* parent, const std::shared_ptr<EffectBase>& effect)
{
    return makeItemControl(ItemControlType::MaskSelect, parent, effect, *this);
}

void EffectItemMaskSelect::setFilePath(const std::wstring& value)
{
    if (value.empty())
        return;
    path = normalizeItemPath(value, "Effect::EffectItemMaskSelect::setFilePath");
    index = scene = -1;
}

void EffectItemMaskSelect::setScene(std::int32_t sceneId)
{
    path.clear();
    // The id is checked now, but the scene can vanish later, so toString and getMaskTime look it
    // up again.
    if (findScene(sceneId)) {
        scene = sceneId;
        index = -1;
    } else {
        scene = -1;
        index = figures->firstValue();
    }
}

double EffectItemMaskSelect::getMaskTime(const Render::RenderObject& object) const
{
    // A zero rate would divide by zero below, so such a context counts as time 0.
    if (!object.scene || !object.object || object.scene->getVideoRate() == 0)
        return 0.0;
    const double rate = object.scene->getVideoRate();
    const double scale = object.scene->getVideoScale();
    // Frames times scale over rate gives seconds: at rate 30 and scale 1, frame 40 of an object
    // starting at 10 is at 1.0.
    double t = (object.frame - object.object->start) * scale / rate;
    if (scene >= 0 && fitSceneLength && fitSceneLength->value) {
        if (const auto maskScene = findScene(scene)) {
            // The end frame is included, hence the + 1. At that rate frames 10 to 69 last 2
            // seconds, so 1.0 second in, a 10-second mask scene fitted to the object is at 5.0.
            const double length = (object.object->end - object.object->start + 1) * scale / rate;
            t = length > 0 ? t * maskScene->getTotalSeconds() / length : 0.0;
        }
    }
    return t;
}

bool EffectItemMaskSelect::isStillSource() const
{
    if (scene >= 0)
        return false;
    return index >= 0 || (!path.empty() && !path.starts_with(L'*'));
}

std::unique_ptr<Media::ResourceBuffer> EffectItemMaskSelect::getMaskBuffer(Render::RenderObject& object,
                                                                           std::int32_t width, std::int32_t height)
{
    // Only figures receive width and height. The other sources are fetched without them, so a
    // caller cannot count on the result having that size.
    if (index >= 0 && scene < 0) {
        FigureSet* set = FigureSet::current();
        if (!set)
            return nullptr;
        return set->createImage(index, object.device, width, height, {1.0f, 1.0f, 1.0f, 1.0f}, 65536.0f, false);
    }
    std::shared_ptr<Media::ImageBuffer> image;
    ImageSource* source = ImageSource::current();
    if (scene < 0) {
        if (path.empty())
            return nullptr;
        if (path.starts_with(L'*')) {
            if (!object.resourceCache)
                return nullptr;
            const auto buffer = object.resourceCache->find(System::toUtf8String(std::wstring_view(path).substr(1)));
            // The cached image is cloned because this method hands ownership to its caller while
            // the cache keeps its own.
            return buffer ? buffer->clone() : nullptr;
        }
        // A file's texture, which the cache service keeps on the GPU.
        return source ? source->getImageTexture(path) : nullptr;
    } else {
        // Scene 0 gives no mask, and preloadMask skips it too.
        if (scene == 0)
            return nullptr;
        if (source)
            image = source->getVideoFrame(makeSceneFileName(scene), scene, getMaskTime(object));
    }
    if (!image)
        return nullptr;
    return Media::ResourceBuffer::createFromImageBuffer(*image);
}

void EffectItemMaskSelect::preloadMask(Render::RenderObject& object)
{
    ImageSource* source = ImageSource::current();
    // Figures have nothing to queue, as getMaskBuffer creates them directly; named images are
    // skipped below because they come from the object's resource cache.
    if (!source || (index >= 0 && scene < 0))
        return;
    if (scene < 0) {
        if (!path.empty() && !path.starts_with(L'*'))
            source->preloadImageFile(path);
    } else if (scene != 0) {
        // The arguments must match those in getMaskBuffer, time included, or the frame loaded
        // ahead would not be the one asked for.
        source->preloadVideoFrame(makeSceneFileName(scene), scene, getMaskTime(object));
    }
}

} // namespace Effect
