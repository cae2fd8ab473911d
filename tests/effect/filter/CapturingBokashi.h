#pragma once

// A stand-in for the registry's ぼかし prototype that records each blur asked
// of it with the texels it was given, and hands the image back unblurred.

#include "effect/control/BlurStandIns.h"
#include "platform/GpuTexture.h"

#include <vector>

namespace FilterTestSupport {

class CapturingBokashi : public ControlTest::RecordingBokashi {
public:
    std::unique_ptr<Media::ResourceBuffer> drawBlur(std::unique_ptr<Media::ResourceBuffer> image, std::int32_t range,
                                                    float aspect, std::int32_t mode) override
    {
        sources.push_back(image->texture->readFloat());
        sizes.push_back({image->getWidth(), image->getHeight()});
        return RecordingBokashi::drawBlur(std::move(image), range, aspect, mode);
    }
    struct Size {
        std::uint32_t width;
        std::uint32_t height;
        bool operator==(const Size&) const = default;
    };
    std::vector<std::vector<float>> sources;
    std::vector<Size> sizes;
};

} // namespace FilterTestSupport
