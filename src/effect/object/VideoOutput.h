#pragma once

// "標準描画": the output of image, text, figure and other video objects.

#include "effect/object/BasicOutput.h"

namespace Effect {

class VideoOutput final : public BasicOutput {
public:
    static constexpr const wchar_t* kName = L"標準描画";

    VideoOutput();
    ~VideoOutput() override;

    std::shared_ptr<EffectBase> create() override;
};

} // namespace Effect
