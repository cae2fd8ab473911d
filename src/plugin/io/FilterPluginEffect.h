#pragma once

// The effect that stands for a filter plug-in on an object: an input (the
// plug-in makes the picture or the sound) or a filter (it changes them). Its
// items are made from the plug-in's item records, one to one and in order;
// before each call their values at the frame are written back into those
// records. Each video or audio call hands the plug-in a record with two
// callbacks through which it reads and replaces the picture (8-bit RGBA,
// straight alpha) or the samples (float, one channel at a time).
//
// Video calls come from the video object worker and audio calls from the
// audio one; each side has its own call state. A host error inside a
// callback is kept and thrown once the plug-in's function has returned, so
// nothing unwinds through the plug-in's frames. The finished-image cache
// never keeps a plug-in's picture (describeVideo stays false).

#include "effect/EffectBase.h"
#include "effect/EffectItemSelect.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Plugin {

class FilterPlugin;

class FilterPluginEffect : public Effect::EffectBase {
public:
    // Builds the items from the plug-in's item records. A type word that is
    // none of "track", "check", "color", "select", "file", or a null type,
    // name, choice array or file filter, throws "invalid item type".
    explicit FilterPluginEffect(const FilterPlugin& plugin);
    ~FilterPluginEffect() override;

    std::unique_ptr<Media::ResourceBuffer> inputVideo(Render::RenderObject& object) override;
    std::unique_ptr<Media::ResourceBuffer> filterVideo(Render::RenderObject& object,
                                                       std::unique_ptr<Media::ResourceBuffer> image) override;
    std::unique_ptr<Media::AudioBuffer> inputAudio(Render::RenderObject& object) override;
    std::unique_ptr<Media::AudioBuffer> filterAudio(Render::RenderObject& object,
                                                    std::unique_ptr<Media::AudioBuffer>&& audio) override;
    // What 0: true exactly for a plug-in of video and audio.
    std::int32_t getMediaValue(std::int32_t what) override;
    // The script effects' file-item answer (events 2 and 100).
    bool itemEvent(Effect::ItemEvent& event) override;
    // True when the first file item's filter lists the path's extension.
    bool acceptFile(std::int32_t unused, const std::wstring& path) override;
    void setupSetting(Component::EffectSetting& setting) override;
    std::shared_ptr<Effect::EffectBase> create() override;

    // Writes the items' values at the context's frame into the plug-in's
    // item records.
    void updateTableItems(Render::RenderObject& object);

    const FilterPlugin& getPlugin() const { return plugin_; }

private:
    template <typename Result, typename Call>
    Result callPlugin(Render::RenderObject& object, const char* called, const char* place, Call call);

    const FilterPlugin& plugin_;
    std::vector<std::unique_ptr<Effect::EffectItem>> ownedItems_;
    // Each file item's filter text (pairs, each NUL-ended, then a NUL); file
    // items of one name point into the text the first one stored.
    std::map<std::wstring, std::wstring> fileFilters_;
    // Select items of one name share the list the first one filled.
    std::map<std::wstring, std::shared_ptr<Effect::EffectItemSelect::SharedList>> selectLists_;
    // The UTF-16 copy of each file item's path the plug-in reads, by item.
    std::map<const Effect::EffectItem*, std::u16string> filePaths_;
};

} // namespace Plugin
