#pragma once

// The GPU services drawing code needs (the Direct3D service and the GPU part
// of the drawing-resource service), made once per test suite on the
// headless device, without a setting service: formats take their defaults
// and no ini file is read or written. The start-up warning box goes to a
// sink. Helpers fill work textures and read them back as floats.

#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/MessageBox.h"
#include "resource/ResourceService.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace TestSupport {

class GpuServices {
public:
    GpuServices()
    {
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        direct3D = std::make_unique<Media::Direct3DService>();
        resources = std::make_unique<Resource::ResourceService>();
    }
    ~GpuServices()
    {
        resources.reset();
        direct3D.reset();
        Platform::MessageBox::setSink({});
    }
    GpuServices(const GpuServices&) = delete;
    GpuServices& operator=(const GpuServices&) = delete;

    std::unique_ptr<Media::Direct3DService> direct3D;
    std::unique_ptr<Resource::ResourceService> resources;
};

// One step of a half float at the value: llvmpipe rounds toward zero when it
// stores a half, so each conversion may lose up to one step.
inline float halfStep(float value)
{
    float magnitude = std::max(std::fabs(value), 1.0f / 16384.0f); // smallest normal half
    return std::ldexp(1.0f, std::ilogb(magnitude) - 10);
}

// Element by element: |actual − expected| ≤ steps half-float steps of the
// expected value.
inline void expectHalfNear(const std::vector<float>& actual, const std::vector<float>& expected, int steps = 1)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], steps * halfStep(expected[i])) << "at element " << i;
}

class GpuTest : public testing::Test {
protected:
    static void SetUpTestSuite() { services_ = new GpuServices; }
    static void TearDownTestSuite()
    {
        delete services_;
        services_ = nullptr;
    }

    // Holds the GPU lock for the whole test: each call would otherwise make
    // the context current and release it again.
    void SetUp() override { lock_ = std::make_unique<Media::Direct3DService::Lock>(*direct3D().device); }
    void TearDown() override { lock_.reset(); }
    // Lets go of the lock before the test ends: a test that finds another
    // thread blocked on it lets that thread finish.
    void releaseLock() { lock_.reset(); }

    static Media::Direct3DService& direct3D() { return *services_->direct3D; }
    static Resource::ResourceService& resources() { return *services_->resources; }

    // A work texture (working format unless given) holding the RGBA floats,
    // row 0 first.
    static std::unique_ptr<Media::ResourceBuffer> makeBuffer(
        std::uint32_t width, std::uint32_t height, const std::vector<float>& rgba,
        std::uint32_t format = Media::DxgiFormat::R16G16B16A16_FLOAT)
    {
        auto buffer = std::make_unique<Media::ResourceBuffer>(width, height, format);
        buffer->texture->upload(rgba.data(), Platform::GpuPixelLayout::Float);
        return buffer;
    }
    // The same colour in every texel.
    static std::vector<float> filled(std::uint32_t texels, std::vector<float> rgba)
    {
        std::vector<float> all;
        for (std::uint32_t i = 0; i < texels; ++i)
            all.insert(all.end(), rgba.begin(), rgba.end());
        return all;
    }
    static std::unique_ptr<Media::RenderBuffer> makeFrame(std::uint32_t width, std::uint32_t height,
                                                          const std::vector<float>& rgba)
    {
        auto frame = std::make_unique<Media::RenderBuffer>();
        frame->createTexture2D(width, height);
        frame->texture->upload(rgba.data(), Platform::GpuPixelLayout::Float);
        return frame;
    }

private:
    static inline GpuServices* services_ = nullptr;
    std::unique_ptr<Media::Direct3DService::Lock> lock_;
};

} // namespace TestSupport
