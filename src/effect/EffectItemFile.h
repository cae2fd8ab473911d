#pragma once

// A file path parameter (kind 6). Text form: the path in UTF-8 as stored; a
// leading path variable ("%AppData%…") is expanded whenever a path is set.
// Paths with line breaks would break the ini line they are saved in, so each
// break is replaced by a space when the path is set.

#include "effect/EffectItem.h"

namespace Effect {

class EffectItemFile : public EffectItem {
public:
    // The file-dialog filter of script file items.
    static const wchar_t* const kAllFileFilter;

    // filter: pairs of description and pattern, each ending in a zero
    // character; not owned.
    EffectItemFile(ItemList& owner, std::wstring name, const wchar_t* filter, std::wstring path);

    void copyFrom(const EffectItem& other) override;
    bool isEqual(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    void fromString(const std::string& text) override;
    std::shared_ptr<Component::EffectItemBaseControl> createControl(Window::WindowControl* parent,
                                                                    const std::shared_ptr<EffectBase>& effect) override;
    const std::wstring* getFilePath() const override { return &path; }
    void setFilePath(const std::wstring& value) override;

    const wchar_t* filter;
    std::wstring path;
    // What the setting window shows while the path is empty, as it stands
    // (not translated); null: the generic "未選択". Not owned.
    const wchar_t* placeholder = nullptr;

private:
    EffectItemFile(const EffectItemFile& source, std::nullptr_t);
};

// Expands a leading path variable and replaces line breaks (logged under
// place); what every path-keeping item does when a path is set.
std::wstring normalizeItemPath(std::wstring path, const char* place);

} // namespace Effect
