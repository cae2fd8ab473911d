#pragma once

// What the control tests share: the services a control draws with (style
// colours of a private style file, each colour its own; the "Control" font;
// the drawing resources with their round stroke style; key-repeat times of
// 500 and 100 ms from injected metrics), made once per suite, and a draw
// target that records every call with the style colour of its brush, so a
// test reads which colour painted what where.

#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/RenderTarget.h"
#include "platform/Draw2D.h"
#include "platform/MessageBox.h"
#include "resource/ResourceService.h"
#include "setting/SettingService.h"
#include "window/ControlArea.h"
#include "window/StyleBrushList.h"
#include "window/WindowControlRenderTarget.h"

#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ControlTest {

// The style colours the controls use, each its own.
inline const std::map<std::string, std::string> kStyleColors = {
    {"Grouping", "101010"},
    {"Border", "202020"},
    {"Text", "f0f0f0"},
    {"TextDisable", "808080"},
    {"ButtonBody", "300000"},
    {"ButtonBodyHover", "003000"},
    {"ButtonBodyPress", "000030"},
    {"ButtonBodyDisable", "303000"},
    // The slider input's pressed body and its value bar.
    {"ButtonBodySelect", "000060"},
    {"SliderCursor", "006000"},
    // The track bar, zoom gauge and title header; the band and the selection
    // are the only blue ones besides "ButtonBodyPress".
    {"Background", "000000"},
    {"TitleHeader", "505050"},
    {"TrackBarRange", "0000c0"},
    {"FrameRangeSelect", "0000f0"},
    {"ZoomGauge", "00a000"},
    {"ZoomGaugeHover", "00b000"},
    {"ZoomGaugeOff", "a00000"},
    {"ZoomGaugeOffHover", "b00000"},
};

inline std::string utf8(const std::wstring& text)
{
    std::string out;
    for (wchar_t wide : text) {
        const auto c = static_cast<std::uint32_t>(wide);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Records each drawing call as one line: the call, its coordinates and the
// name of its brush ("fill 0 0 40 20 ButtonBody", "text 'OK' 3 2 ... Text").
class Recorder : public Platform::DrawTarget {
public:
    // Names a brush a test made itself.
    void name(const Platform::Brush* brush, std::string text) { names_[brush] = std::move(text); }

    std::string brushName(const Platform::Brush& brush) const
    {
        if (auto found = names_.find(&brush); found != names_.end())
            return found->second;
        if (const auto* solid = dynamic_cast<const Platform::SolidColorBrush*>(&brush)) {
            const std::string hex = fmt::format("{:02x}{:02x}{:02x}", std::lround(solid->color.r * 255),
                                                std::lround(solid->color.g * 255), std::lround(solid->color.b * 255));
            for (const auto& [key, value] : kStyleColors)
                if (value == hex)
                    return key;
            return "#" + hex;
        }
        return "?";
    }
    static std::string rect(const Platform::RectF& r)
    {
        return fmt::format("{} {} {} {}", r.left, r.top, r.right, r.bottom);
    }

    void beginDraw() override { calls.push_back("begin"); }
    std::int32_t endDraw() override
    {
        calls.push_back("end");
        return 0;
    }
    void pushAxisAlignedClip(const Platform::RectF& r) override { calls.push_back("clip " + rect(r)); }
    void popAxisAlignedClip() override { calls.push_back("unclip"); }
    void fillRectangle(const Platform::RectF& r, const Platform::Brush& brush) override
    {
        calls.push_back(fmt::format("fill {} {}", rect(r), brushName(brush)));
    }
    void drawRectangle(const Platform::RectF& r, const Platform::Brush& brush, float width,
                       const Platform::StrokeStyle*) override
    {
        calls.push_back(fmt::format("frame {} w{} {}", rect(r), width, brushName(brush)));
    }
    void drawLine(Platform::PointF from, Platform::PointF to, const Platform::Brush& brush, float width,
                  const Platform::StrokeStyle* style) override
    {
        calls.push_back(fmt::format("line {} {} {} {} w{} {}{}", from.x, from.y, to.x, to.y, width, brushName(brush),
                                    style ? " styled" : ""));
    }
    void drawBitmap(const Platform::Bitmap& bitmap, const Platform::RectF& r, float opacity,
                    Platform::Interpolation) override
    {
        calls.push_back(fmt::format("bitmap {}x{} {} o{}", bitmap.width(), bitmap.height(), rect(r), opacity));
    }
    void drawText(const std::wstring& text, const Platform::TextFormat&, const Platform::RectF& r,
                  const Platform::Brush& brush, bool clip) override
    {
        calls.push_back(fmt::format("text '{}' {} {}{}", utf8(text), rect(r), brushName(brush), clip ? " clip" : ""));
    }
    void drawTextLayout(const Platform::TextLayout& layout, Platform::PointF point, const Platform::Brush& brush,
                        bool clip) override
    {
        calls.push_back(fmt::format("layout '{}' {} {} {}{}", utf8(layout.text), point.x, point.y, brushName(brush),
                                    clip ? " clip" : ""));
    }
    void fillGeometry(const Platform::PathGeometry& geometry, const Platform::Brush& brush) override
    {
        std::string points;
        for (const auto& figure : geometry.figures) {
            points += fmt::format("{} {}", figure.start.x, figure.start.y);
            for (const auto& segment : figure.segments)
                points += fmt::format(", {} {}", segment.back().x, segment.back().y);
        }
        calls.push_back(fmt::format("path {} {}", points, brushName(brush)));
    }
    void drawGeometry(const Platform::PathGeometry&, const Platform::Brush& brush, float width,
                      const Platform::StrokeStyle*) override
    {
        calls.push_back(fmt::format("outline w{} {}", width, brushName(brush)));
    }
    std::shared_ptr<Platform::Bitmap> createBitmap(std::uint32_t width, std::uint32_t height) override
    {
        return std::make_shared<Platform::Bitmap>(width, height);
    }
    void copyToBitmap(Platform::Bitmap&, std::int32_t, std::int32_t, const Platform::RectI&) override {}

    // The drawing calls only: no pass and clip bookkeeping.
    std::vector<std::string> drawing() const
    {
        std::vector<std::string> result;
        for (const std::string& call : calls)
            if (call != "begin" && call != "end" && call.rfind("clip", 0) != 0 && call != "unclip")
                result.push_back(call);
        return result;
    }

    std::vector<std::string> calls;

private:
    std::map<const Platform::Brush*, std::string> names_;
};

// The services, made once for a suite: the settings read with style as the
// user's style.conf (the control colours by default), the drawing services
// and the resources.
struct Services {
    Services() : Services(controlStyle()) {}
    explicit Services(const std::string& style)
    {
        environment.writeUser("style.conf", style);
        metrics.keyRepeatDelay = 500;
        metrics.keyRepeatInterval = 100;
        settings = std::make_unique<Setting::SettingService>(metrics);
        direct2D = std::make_unique<Media::Direct2DService>();
        // The GPU start-up may warn about the software device.
        Platform::MessageBox::setSink(
            [](const Platform::MessageBox::Request&) { return Platform::MessageBox::kAnswerOk; });
        direct3D = std::make_unique<Media::Direct3DService>();
        resources = std::make_unique<Resource::ResourceService>();
        MainLoopTest::installUnexpectedBoxSink();
    }
    ~Services()
    {
        resources.reset();
        direct3D.reset();
        direct2D.reset();
        settings.reset();
    }
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    static std::string controlStyle()
    {
        std::string color = "[Color]\n";
        for (const auto& [key, value] : kStyleColors)
            color += key + "=" + value + "\n";
        return "[Font]\nControl=14,DejaVu Sans\n" + color;
    }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Media::Direct2DService> direct2D;
    std::unique_ptr<Media::Direct3DService> direct3D;
    std::unique_ptr<Resource::ResourceService> resources;
};

class ControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { services_ = new Services; }
    static void TearDownTestSuite()
    {
        delete services_;
        services_ = nullptr;
    }

    ControlTest()
    {
        root.target = &recorder;
        brushes.renderTarget = &root;
    }

    // Binds the control to the window's target (the recorder unless given),
    // nesting root and style brushes, and places it at (x, y), w × h of the
    // window (clipped to the pane).
    template <typename C>
    C& attach(C& control, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
              Platform::DrawTarget* drawTarget = nullptr)
    {
        control.target = drawTarget ? drawTarget : &recorder;
        control.root = &root;
        control.styleBrushList = &brushes;
        control.setRect(x, y, x + w, y + h);
        control.procMove();
        return control;
    }

    // The drawing calls of one paint.
    std::vector<std::string> paint(Window::WindowControl& control)
    {
        recorder.calls.clear();
        control.procPaint();
        return recorder.drawing();
    }
    // Number of paints since the calls were last cleared.
    std::size_t paints() const { return std::count(recorder.calls.begin(), recorder.calls.end(), "begin"); }

    static Services& services() { return *services_; }

    Recorder recorder;
    Media::RenderTargetWindow root;
    Window::StyleBrushList brushes;
    // The pane the controls lie on, larger than any test needs: controls
    // are made on its area and placed by attach.
    Window::WindowMouse::Rect paneRect{0, 0, 4096, 4096};
    Window::ControlArea area{&paneRect, &paneRect};

private:
    static inline Services* services_ = nullptr;
};

} // namespace ControlTest
