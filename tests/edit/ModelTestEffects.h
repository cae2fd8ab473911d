#pragma once

// Small effects for the editing-model tests, registered in a registry of
// their own: video and audio inputs with their outputs (under the names the
// registry pairs them with), filters of each media kind, a replaceable
// control and the camera control with a layer-range item. Each input and
// filter carries one number item "X" (0..1000, step 1).

#include "effect/EffectBase.h"
#include "effect/EffectItemInteger.h"
#include "effect/EffectItemNumber.h"
#include "effect/registry/EffectService.h"
#include "system/Log.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace ModelTest {

template <const wchar_t* const& Name, std::uint8_t Type, std::uint8_t Media, std::uint8_t Class = Media>
class TestEffect : public Effect::EffectBase {
public:
    TestEffect() : EffectBase(Name, Type, Media) { objectClass = Class; }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TestEffect>(); }
    Effect::EffectItemNumber x{items, L"X", 0, 0, 1000, 1};
};

template <const wchar_t* const& Name, std::uint8_t Class>
class TestControl : public Effect::EffectBase {
public:
    TestControl() : EffectBase(Name, Effect::EffectType::Control, 1) { objectClass = Class; }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<TestControl>(); }
    Effect::EffectItemInteger* getLayerRange() override { return &range; }
    Effect::EffectItemLayerRange range{items};
};

inline const wchar_t* const kVideoInput = L"テスト映像";
inline const wchar_t* const kAudioInput = L"テスト音声";
inline const wchar_t* const kVideoOutput = L"標準描画";
inline const wchar_t* const kAudioOutput = L"音声再生";
inline const wchar_t* const kVideoFilter = L"テスト映像フィルタ";
inline const wchar_t* const kAudioFilter = L"テスト音声フィルタ";
inline const wchar_t* const kBothFilter = L"テスト共通フィルタ";
inline const wchar_t* const kAnyFilter = L"テスト汎用フィルタ";
inline const wchar_t* const kSceneChange = L"テスト置換制御";
inline const wchar_t* const kCameraControl = L"カメラ制御";

using VideoInput = TestEffect<kVideoInput, Effect::EffectType::Input, 1>;
using AudioInput = TestEffect<kAudioInput, Effect::EffectType::Input, 2>;
using VideoFilter = TestEffect<kVideoFilter, Effect::EffectType::Filter, 1>;
using AudioFilter = TestEffect<kAudioFilter, Effect::EffectType::Filter, 2>;
using BothFilter = TestEffect<kBothFilter, Effect::EffectType::Filter, 3>;
using AnyFilter = TestEffect<kAnyFilter, Effect::EffectType::Filter, 0>;
using SceneChange = TestControl<kSceneChange, 5>;

// A movie input (video and audio) whose sound and track count a test sets,
// recording the item events it receives. Registered by the tests that use
// it.
inline const wchar_t* const kMovieInput = L"テスト動画";
struct MovieEvents {
    static inline std::vector<std::pair<std::int32_t, std::intptr_t>> received;
    static inline std::int32_t hasSound = 1;
    static inline std::int32_t tracks = 1;
    static void reset()
    {
        received.clear();
        hasSound = 1;
        tracks = 1;
    }
};
class MovieInput : public Effect::EffectBase {
public:
    MovieInput() : EffectBase(kMovieInput, Effect::EffectType::Input, Effect::EffectMedia::VideoAudio)
    {
        objectClass = Effect::EffectMedia::VideoAudio;
    }
    std::shared_ptr<EffectBase> create() override { return std::make_shared<MovieInput>(); }
    std::int32_t getMediaValue(std::int32_t what) override
    {
        return what == 0 ? MovieEvents::hasSound : MovieEvents::tracks;
    }
    bool itemEvent(Effect::ItemEvent& event) override
    {
        MovieEvents::received.emplace_back(event.type, event.value);
        return true;
    }
    Effect::EffectItemNumber x{items, L"X", 0, 0, 1000, 1};
};

// A registry holding the test effects besides the built-in ones; the
// outputs and the camera control are the registry's own built-ins.
struct TestRegistry {
    TestRegistry()
    {
        registry.registerEffect<VideoInput>();
        registry.registerEffect<AudioInput>();
        registry.registerEffect<VideoFilter>();
        registry.registerEffect<AudioFilter>();
        registry.registerEffect<BothFilter>();
        registry.registerEffect<AnyFilter>();
        registry.registerEffect<SceneChange>();
    }
    Effect::EffectService registry;
};

// Swallows the log lines of thrown exceptions.
struct QuietLog {
    QuietLog()
    {
        System::Log::setHandler([](const System::Log::Type&, const char*, const char*) {});
    }
    ~QuietLog() { System::Log::setHandler(nullptr); }
};

} // namespace ModelTest
