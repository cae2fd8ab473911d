#pragma once

namespace Platform {

class GpuDevice;

enum class GpuFilter {
    Point,
    Linear,
};

enum class GpuAddressMode {
    Clamp, // edge texels repeat
    Wrap,
    Mirror,
    Border, // the border colour outside the texture
};

struct GpuSamplerState {
    GpuFilter filter = GpuFilter::Linear;
    GpuAddressMode addressU = GpuAddressMode::Clamp;
    GpuAddressMode addressV = GpuAddressMode::Clamp;
    float borderColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// A sampler object with its own filter and address state. Programs bind one
// for every texture they read, because GL's default state (wrap = repeat)
// differs from what the shaders expect.
class GpuSampler {
public:
    GpuSampler(GpuDevice& device, const GpuSamplerState& state = {});
    ~GpuSampler();
    GpuSampler(const GpuSampler&) = delete;
    GpuSampler& operator=(const GpuSampler&) = delete;

    const GpuSamplerState& state() const { return state_; }
    unsigned nativeHandle() const { return name_; }

private:
    GpuDevice& device_;
    GpuSamplerState state_;
    unsigned name_ = 0;
};

} // namespace Platform
