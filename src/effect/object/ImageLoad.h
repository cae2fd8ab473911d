#pragma once

// "画像ファイル": an input that shows one still image file or, with
// "連番ファイル" on, one file of a numbered image sequence chosen per frame.
// The pictures reach the GPU through the GPU-memory cache; the file is
// checked, and its tool tip made, through the media input service.
//
// The sequence is found from the chosen file: its name must end in a run of
// digits before the extension (shot_0010.png), and every file of the same
// folder named with the same stem, digits and the same extension whose
// number is not below the chosen one belongs to it. A frame wants file
// number (object frame) when "表示番号" is a plain 0, else the number
// "表示番号" gives; a number missing from the folder shows the nearest
// existing file below it.
//
// The sequence is listed lazily by the first lookup after the path or the
// flag changed. Lookups run on the render threads (the prefetch hook on the
// walking thread, the input on the object worker), so the build and every
// read of the sequence hold one mutex.

#include "cache/CacheInstance.h"
#include "effect/EffectBase.h"
#include "effect/EffectItemCheck.h"
#include "effect/EffectItemFile.h"
#include "effect/EffectItemNumber.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace Effect {

class ImageLoad final : public EffectBase, public Cache::CacheInstance {
public:
    static constexpr const wchar_t* kName = L"画像ファイル";
    // The item event the file item's control sends after an update.
    static constexpr std::int32_t kShowInfoEvent = 100;

    // File number → the listed file's name (without its folder). Ordered,
    // so the nearest number below a gap is found at once however wide the
    // gap.
    using SequenceMap = std::map<std::int32_t, std::wstring>;

    ImageLoad();
    ~ImageLoad() override;

    // The frame's file through the GPU-memory cache; nothing without a path.
    std::unique_ptr<Media::ResourceBuffer> inputVideo(Render::RenderObject& object) override;
    // Queues the frame's file for loading ahead.
    void prepareVideo(Render::RenderObject& object) override;
    // The file shown at the context: the picture is the same while it is.
    bool describeVideo(Render::RenderObject& object, std::wstring& key) override;
    // The chosen file's name without its folder, else the effect's name.
    std::wstring getDisplayName() override;
    bool itemEvent(ItemEvent& event) override;
    // A file whose extension the input service's image filter names.
    bool acceptFile(std::int32_t unused, const std::wstring& path) override;
    // "表示番号" is shown exactly while "連番ファイル" is on.
    void updateItemVisibility() override;
    // Points the file item's dialog filter at the input service's image
    // filter.
    void setupSetting(Component::EffectSetting& setting) override;
    std::shared_ptr<EffectBase> create() override;

    // The file to show at the context: the chosen path, or the sequence's
    // file for the context's frame while "連番ファイル" is on.
    std::wstring getSequenceFileName(const Render::RenderObject& object);
    // Shows the tool tip of the chosen file at the mouse pointer: the path,
    // the picture's size and the reader's name.
    void showImageInfo();
    // The input service's image filter (zero-separated pairs), or one that
    // lists every file while there is no input service.
    static std::wstring getImageFilter();

    EffectItemFile file;
    EffectItemNumber displayNumber;
    EffectItemCheck sequence;

private:
    // Lists the sequence for the current path and flag; mutex_ held.
    void buildSequence();
    // Marks the sequence stale.
    void invalidateSequence();

    std::mutex mutex_;
    bool built_ = false;
    std::int32_t lowest_ = 0;
    std::int32_t highest_ = 0;
    // The chosen path up to its digits (folder included) and its extension.
    std::wstring prefix_;
    std::wstring extension_;
    SequenceMap numbers_;
};

} // namespace Effect
