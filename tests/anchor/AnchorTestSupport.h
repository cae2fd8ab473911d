#pragma once

// Shared pieces of the anchor tests: an effect to own anchors, and simple
// projections whose visibility is easy to read.

#include "anchor/AnchorControl.h"
#include "anchor/AnchorItem.h"
#include "effect/EffectBase.h"
#include "media/Matrix.h"
#include "window/ControlArea.h"

#include <memory>

namespace AnchorTest {

class TestEffect : public Effect::EffectBase {
public:
    explicit TestEffect(const wchar_t* name = L"TestEffect", std::uint8_t type = Effect::EffectType::Filter)
        : Effect::EffectBase(name, type, Effect::EffectMedia::Video)
    {
    }
    std::shared_ptr<Effect::EffectBase> create() override { return std::make_shared<TestEffect>(name, type); }
};

// (x, y, z, 1) → clip (x, y, z · zScale + y · tilt + depth, w): the clip
// depth is chosen directly, so visibility (w / z − 1 > 0) is plain to see:
// with w = 2 a clip depth in (0, 2) is visible, others are not (0 gives an
// infinite quotient, which passes).
inline Media::Matrix4 depthMatrix(float depth, float w = 2.0f, float tilt = 0.0f)
{
    Media::Matrix4 m = Media::Matrix4::identity();
    m.at(1, 2) = tilt;
    m.at(3, 2) = depth;
    m.at(3, 3) = w;
    return m;
}

// The pane the anchor control fills, at the window's top-left: made before
// the control (a base listed first), destroyed after it.
struct TestPreviewPane {
    TestPreviewPane(std::int32_t width, std::int32_t height) : paneRect{0, 0, width, height} {}
    Window::WindowMouse::Rect paneRect;
    Window::ControlArea previewArea{&paneRect, &paneRect};
};

// The anchor control without the preview: paints are only counted.
class TestAnchorControl : private TestPreviewPane, public Anchor::AnchorControl {
public:
    explicit TestAnchorControl(Component::SettingComponent* setting = nullptr, std::int32_t width = 800,
                               std::int32_t height = 600)
        : TestPreviewPane(width, height), Anchor::AnchorControl(previewArea, 0, 0, 0, 0, setting)
    {
    }
    void procPaint() override { ++paints; }
    int paints = 0;
};

} // namespace AnchorTest
