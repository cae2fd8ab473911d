#pragma once

// What every built-in filter's tests share: the GPU services and the effect
// registry, made once per suite; a filter instance made from the registry's
// prototype the way an object gets one (Effect::EffectDefine::createEffect);
// a render context built by hand; small float RGBA pictures uploaded and read
// back; and a numpy transcription run through the Python oracle, compared
// with one half-float step per conversion.

#include "effect/EffectBase.h"
#include "effect/EffectItemNumber.h"
#include "effect/registry/EffectDefine.h"
#include "effect/registry/EffectService.h"
#include "media/Direct2DService.h"
#include "media/ImageService.h"
#include "render/RenderObject.h"

#include "support/GpuServices.h"
#include "support/PythonOracle.h"

#include <fmt/format.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace TestSupport {

// A picture on the CPU: RGBA floats, row 0 first.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<float> rgba;

    float at(std::uint32_t x, std::uint32_t y, int channel) const { return rgba[(y * width + x) * 4 + channel]; }
};

class FilterTest : public GpuTest {
protected:
    static void SetUpTestSuite()
    {
        GpuTest::SetUpTestSuite();
        effects_ = new Effect::EffectService;
    }
    static void TearDownTestSuite()
    {
        delete effects_;
        effects_ = nullptr;
        GpuTest::TearDownTestSuite();
    }

    static Effect::EffectService& effects() { return *effects_; }

    // A new instance of the registered filter T, sharing the prototype's
    // resources.
    template <typename T>
    static std::shared_ptr<T> makeFilter()
    {
        auto effect = effects().findEffect(T::kName).createEffect();
        auto filter = std::dynamic_pointer_cast<T>(effect);
        EXPECT_NE(filter, nullptr);
        return filter;
    }

    // Sets the item's value (its first, the one a still object uses).
    static void set(Effect::EffectItemNumber& item, double value) { item.setValue(value, 0); }

    // A render context as the object worker hands it over, without an object:
    // the items give their stored values.
    static Render::RenderObject makeContext() { return Render::RenderObject(); }

    static std::unique_ptr<Media::ResourceBuffer> upload(const Picture& picture)
    {
        return makeBuffer(picture.width, picture.height, picture.rgba);
    }
    static Picture readBack(const Media::ResourceBuffer& buffer)
    {
        return {buffer.getWidth(), buffer.getHeight(), buffer.texture->readFloat()};
    }

    // Runs the filter as the render worker does.
    static Picture run(Effect::EffectBase& filter, const Picture& input, Render::RenderObject* context = nullptr)
    {
        Render::RenderObject own = makeContext();
        auto output = filter.filterVideo(context ? *context : own, upload(input));
        EXPECT_TRUE(output);
        return output ? readBack(*output) : Picture{};
    }

    // A premultiplied picture of random colours with random alpha, the same
    // for a seed, each value exact in half precision.
    static Picture randomPicture(std::uint32_t width, std::uint32_t height, unsigned seed)
    {
        std::mt19937 generator(seed);
        std::uniform_int_distribution<int> level(0, 256);
        Picture picture{width, height, {}};
        for (std::uint32_t i = 0; i < width * height; ++i) {
            const float alpha = static_cast<float>(level(generator)) / 256.0f;
            for (int c = 0; c < 3; ++c)
                picture.rgba.push_back(alpha * static_cast<float>(level(generator)) / 256.0f);
            picture.rgba.push_back(alpha);
        }
        // Rounded to what a half float holds.
        for (float& value : picture.rgba)
            value = std::ldexp(std::round(std::ldexp(value, 11)), -11);
        return picture;
    }
    static Picture solid(std::uint32_t width, std::uint32_t height, std::vector<float> rgba)
    {
        return {width, height, filled(width * height, std::move(rgba))};
    }

    // Runs body, a numpy transcription, with `image` (an H × W × 4 float64
    // array of the input) and the names of args bound; it must assign `out`
    // (an array of any shape). Returns out, flattened.
    static std::vector<float> oracle(const std::string& body, const Picture& input,
                                     const std::vector<std::pair<std::string, double>>& args = {})
    {
        std::string script =
            "import sys\nimport numpy as np\nwords = sys.stdin.read().split()\n"
            "h, w = int(words[0]), int(words[1])\n"
            "image = np.array([float(v) for v in words[2:2 + h * w * 4]]).reshape(h, w, 4)\n";
        for (const auto& [name, value] : args)
            script += fmt::format("{} = {}\n", name, value);
        script += body;
        script += "\nprint(' '.join(repr(float(v)) for v in np.asarray(out, dtype=np.float64).ravel()))\n";
        const std::string text = fmt::format("{} {} ", input.height, input.width) + floatText(input.rgba);
        return parseFloats(runPython(script, text));
    }

private:
    static inline Effect::EffectService* effects_ = nullptr;
};

// A filter test whose filters draw figures or image files (masks, maps):
// those go through the 2-D service and the image service.
class FigureFilterTest : public FilterTest {
protected:
    static void SetUpTestSuite()
    {
        FilterTest::SetUpTestSuite();
        direct2D_ = new Media::Direct2DService;
        images_ = new Media::ImageService;
    }
    static void TearDownTestSuite()
    {
        delete images_;
        delete direct2D_;
        FilterTest::TearDownTestSuite();
    }

private:
    static inline Media::Direct2DService* direct2D_ = nullptr;
    static inline Media::ImageService* images_ = nullptr;
};

} // namespace TestSupport
