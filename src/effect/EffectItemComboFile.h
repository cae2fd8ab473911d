#pragma once

// A choice among predefined entries or a file (the base and value class of
// the figure item), the figure item (kind 13), and the mask source (kind 15:
// a figure, a scene or a file / named image buffer).

#include "effect/EffectItemSelect.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Media {
class ResourceBuffer;
}
namespace Render {
class RenderObject;
}

namespace Effect {

class EffectItemCheck;

class EffectItemComboFile : public EffectItem {
public:
    void copyFrom(const EffectItem& other) override;
    bool isEqual(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    // The path when index < 0, else the entry's untranslated name
    // (std::out_of_range for a value the list lacks).
    std::string toString() const override;
    // A known name chooses it; else a text with "." becomes the path; else
    // nothing changes.
    void fromString(const std::string& text) override;
    void fromSkoKeyValue(const std::string& value, const std::wstring& key, const wchar_t* effectName,
                         bool plain) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                    const std::shared_ptr<EffectBase>& effect) override;
    const std::wstring* getFilePath() const override { return &path; }
    // A non-empty path replaces the choice; an empty one changes nothing.
    void setFilePath(const std::wstring& value) override;

    // The entry's display name, or the path's part after its last "/" or "\".
    std::wstring getDisplayName() const;

    EffectItemSelect::SharedList* list;
    const wchar_t* filter;
    std::int32_t index;
    std::wstring path;

protected:
    EffectItemComboFile(ItemList& owner, std::uint8_t kind, std::wstring name, EffectItemSelect::SharedList* list,
                        const wchar_t* filter, std::int32_t index);
    EffectItemComboFile(const EffectItemComboFile& source, std::nullptr_t);
};

class EffectItemFigureSelect : public EffectItemComboFile {
public:
    // figureName's value (std::out_of_range when the list lacks it), or 1.
    EffectItemFigureSelect(ItemList& owner, std::wstring name, const wchar_t* figureName,
                           std::uint8_t kind = ItemKind::FigureSelect);
};

class EffectItemMaskSelect : public EffectItem {
public:
    // index 1, scene -1, empty path; fitSceneLength is set by the effect.
    EffectItemMaskSelect(ItemList& owner, std::wstring name);

    void copyFrom(const EffectItem& other) override;
    bool isEqual(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    // The scene's name, the figure's name or the path.
    std::string toString() const override;
    // A figure name, then a scene name (the first in the project), then a
    // text with "." or a leading "*" as path; else nothing changes.
    void fromString(const std::string& text) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                    const std::shared_ptr<EffectBase>& effect) override;
    const std::wstring* getFilePath() const override { return &path; }
    void setFilePath(const std::wstring& value) override;

    // Clears the path; the scene when the project has it, else the figure
    // list's first value.
    void setScene(std::int32_t sceneId);
    // The mask image of the current source at width x height, or empty.
    std::unique_ptr<Media::ResourceBuffer> getMaskBuffer(Render::RenderObject& object, std::int32_t width,
                                                         std::int32_t height);
    // Queues the current file or scene frame for background loading.
    void preloadMask(Render::RenderObject& object);
    // Seconds into the mask scene for the context's frame.
    double getMaskTime(const Render::RenderObject& object) const;
    // True for a figure or an image file: the same settings give the same
    // mask on every frame, so a finished image may be kept. A scene moves
    // on; a temporary image ("*name") is redrawn by scripts under one name.
    bool isStillSource() const;

    EffectItemSelect::SharedList* figures;
    std::int32_t index = 1;
    std::int32_t scene = -1;
    std::wstring path;
    EffectItemCheck* fitSceneLength = nullptr;

private:
    EffectItemMaskSelect(const EffectItemMaskSelect& source, std::nullptr_t);
};

} // namespace Effect
