#pragma once

// The video input's "YUV" item (kind 19): the YUV colour space (0 automatic,
// n = entry n of the YUV2RGB table counted from 1) and the range (0 Limited,
// 1 Full). Text form: "" for both 0; else the entry's name (or "自動" for 0
// or a number outside the table), then "," and the range when it is not 0.

#include "effect/EffectItem.h"

#include <cstdint>

namespace Effect {

class EffectItemYUV : public EffectItem {
public:
    EffectItemYUV(ItemList& owner, std::wstring name = L"YUV");

    void copyFrom(const EffectItem& other) override;
    bool isEqual(const EffectItem& other) const override;
    std::unique_ptr<EffectItem> clone() const override;
    std::string toString() const override;
    // Never throws: a piece it cannot read leaves the fields as far as they
    // were set.
    void fromString(const std::string& text) override;

    std::int32_t colorSpace = 0;
    std::uint32_t range = 0;

private:
    EffectItemYUV(const EffectItemYUV& source, std::nullptr_t);
};

} // namespace Effect
