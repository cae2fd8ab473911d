// The text object per 1920 × 1080 frame: a 200-character Japanese text at
// 48 px with a border, laid out, drawn and put into the frame by the
// standard output, once as one image and once with every character as an
// object of its own (run with the test font set:
// FONTCONFIG_FILE=tests/fonts.conf, QT_QPA_PLATFORM=offscreen).
//
//   build/bench/bench_text_input --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "edit/Object.h"
#include "edit/Scene.h"
#include "effect/object/TextInput.h"
#include "effect/object/VideoOutput.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/RenderBuffer.h"
#include "media/ResourceBuffer.h"
#include "platform/GpuTexture.h"
#include "platform/MessageBox.h"
#include "render/RenderObject.h"
#include "resource/ResourceService.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Shared by both variants of the benchmark. The message box sink goes in first, so a box raised
// while the services are constructed is answered with OK. Members are destroyed in reverse order,
// so direct3D, made first, goes last.
struct Services {
    Services()
    {
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        direct3D = std::make_unique<Media::Direct3DService>();
        resources = std::make_unique<Resource::ResourceService>();
        direct2D = std::make_unique<Media::Direct2DService>();
        Effect::EffectItemFontSelect::buildFontList({L"IPAGothic"}, L"IPAGothic");
    }
    std::unique_ptr<Media::Direct3DService> direct3D;
    std::unique_ptr<Resource::ResourceService> resources;
    std::unique_ptr<Media::Direct2DService> direct2D;
};

// Cycles through the sentence until 200 characters are taken, with a line break after characters
// 40, 80, 120 and 160. The result is five lines of 40; the four breaks come on top of the 200.
std::wstring japaneseText()
{
    const std::wstring sentence = L"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。";
    std::wstring text;
    for (std::size_t count = 0; count < 200; ++count) {
        text += sentence[count % sentence.size()];
        if (count % 40 == 39 && count != 199)
            text += L'\n';
    }
    return text;
}

// Sums the alpha channel, the fourth float of each texel, so a fully opaque pixel adds 1 and a
// cleared one adds 0.
double inkOf(const Media::RenderBuffer& frame)
{
    const std::vector<float> texels = frame.texture->readFloat();
    double ink = 0.0;
    for (std::size_t index = 3; index < texels.size(); index += 4)
        ink += texels[index];
    return ink;
}

void BM_TextInputFrame(benchmark::State& state)
{
    // Static because the library may call this function several times per argument while it
    // settles the iteration count; the services are built only once.
    static Services services;
    const bool perCharacter = state.range(0) != 0;
    Media::Direct3DService::Lock lock(*services.direct3D->device);
    Media::RenderBuffer frame;
    frame.createTexture2D(1920, 1080);

    Edit::Scene scene(0);
    scene.setVideoRate(30, 1);
    auto text = std::make_shared<Effect::TextInput>();
    text->createResource();
    text->text.text = japaneseText();
    text->size.fromString("48");
    text->decoration.value = 3;
    text->alignment.value = 4;
    text->perCharacter.value = perCharacter;
    auto output = std::make_shared<Effect::VideoOutput>();
    auto object = std::make_shared<Edit::Object>();
    object->start = 0;
    object->end = 99;
    object->effects = {text, output};
    scene.addObject(object);

    std::int32_t characters = 0;
    for (auto _ : state) {
        // Without the clear, ink from earlier iterations would stay in the frame, and the check
        // after the loop could pass on it.
        frame.texture->clear(0, 0, 0, 0);
        Render::RenderObject render;
        render.scene = &scene;
        // Frame 50 lies inside the object's range of 0 to 99.
        render.frame = 50;
        render.setTime(50.0);
        render.setCurrentObject(object.get());
        render.collectObjectChain(1);
        render.frameBuffer = &frame;
        render.renderObject();
        characters = render.characterCount;
    }
    // Waits once, after timing, so the iterations themselves contain no explicit wait for the GPU.
    services.direct3D->device->finish();
    // The work happened: every character counted (per character) and ink
    // in the frame.
    if (perCharacter && characters != 200)
        state.SkipWithError("characters not handed out");
    // The threshold equals 1000 opaque pixels, an average of 5 per character.
    if (inkOf(frame) < 1000.0)
        state.SkipWithError("nothing drawn");
    state.counters["characters"] = 200;
}
// The argument arrives as state.range(0): 0 draws the text as one image, 1 splits it by character.
BENCHMARK(BM_TextInputFrame)->Arg(0)->Arg(1)->ArgName("perCharacter")->Unit(benchmark::kMillisecond);

} // namespace
