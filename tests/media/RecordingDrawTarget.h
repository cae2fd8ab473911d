/*
 * Stands in for a real draw target: each override appends one string to a shared list and draws
 * nothing. Rectangles and geometries first pass through two static formatters, so the same shape
 * reads the same in every entry. Brushes, stroke styles and text content leave no trace, so two
 * calls that differ only in those give equal entries.
 */
#pragma once

// A draw target that records every call with its coordinates as one line of
// text ("drawRectangle 5.5 5.5 14.5 14.5 w1"), so tests see exactly what the
// drawing code asked for.

#include "platform/Draw2D.h"

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

namespace TestSupport {

class RecordingDrawTarget : public Platform::DrawTarget {
public:
    void beginDraw() override { calls.push_back("beginDraw"); }
    std::int32_t endDraw() override
    {
        calls.push_back("endDraw");
        // The entry is added before the result is returned, so a non-zero endResult still leaves
        // "endDraw" in the list.
        return endResult;
    }
    // The clip is only noted: later entries keep the coordinates they were called with, even
    // outside it.
    void pushAxisAlignedClip(const Platform::RectF& r) override { calls.push_back("pushClip " + rect(r)); }
    void popAxisAlignedClip() override { calls.push_back("popClip"); }
    void fillRectangle(const Platform::RectF& r, const Platform::Brush&) override
    {
        calls.push_back("fillRectangle " + rect(r));
    }
    void drawRectangle(const Platform::RectF& r, const Platform::Brush&, float width,
                       const Platform::StrokeStyle*) override
    {
        calls.push_back(fmt::format("drawRectangle {} w{}", rect(r), width));
    }
    void drawLine(Platform::PointF from, Platform::PointF to, const Platform::Brush&, float width,
                  const Platform::StrokeStyle*) override
    {
        calls.push_back(fmt::format("drawLine {} {} {} {} w{}", from.x, from.y, to.x, to.y, width));
    }
    void drawBitmap(const Platform::Bitmap& bitmap, const Platform::RectF& r, float opacity,
                    Platform::Interpolation interpolation) override
    {
        // Any interpolation other than Linear is written as "nearest".
        calls.push_back(fmt::format("drawBitmap {}x{} {} o{} {}", bitmap.width(), bitmap.height(), rect(r), opacity,
                                    interpolation == Platform::Interpolation::Linear ? "linear" : "nearest"));
    }
    void drawText(const std::wstring&, const Platform::TextFormat&, const Platform::RectF& r, const Platform::Brush&,
                  bool clip) override
    {
        calls.push_back(fmt::format("drawText {}{}", rect(r), clip ? " clip" : ""));
    }
    void drawTextLayout(const Platform::TextLayout&, Platform::PointF point, const Platform::Brush&, bool clip) override
    {
        calls.push_back(fmt::format("drawTextLayout {} {}{}", point.x, point.y, clip ? " clip" : ""));
    }
    void fillGeometry(const Platform::PathGeometry& geometry, const Platform::Brush&) override
    {
        calls.push_back("fillGeometry " + path(geometry));
    }
    void drawGeometry(const Platform::PathGeometry& geometry, const Platform::Brush&, float width,
                      const Platform::StrokeStyle*) override
    {
        calls.push_back(fmt::format("drawGeometry {} w{}", path(geometry), width));
    }
    std::shared_ptr<Platform::Bitmap> createBitmap(std::uint32_t width, std::uint32_t height) override
    {
        calls.push_back(fmt::format("createBitmap {}x{}", width, height));
        // Returns a real bitmap of the requested size, so the caller can go on to use it and a
        // later drawBitmap can print its width and height.
        return std::make_shared<Platform::Bitmap>(width, height);
    }
    void copyToBitmap(Platform::Bitmap&, std::int32_t x, std::int32_t y, const Platform::RectI& source) override
    {
        // No pixels move; the entry gives the destination position, then the source edges.
        calls.push_back(fmt::format("copyToBitmap {} {} from {} {} {} {}", x, y, source.left, source.top, source.right,
                                    source.bottom));
    }

    static std::string rect(const Platform::RectF& r)
    {
        // These are edges, not a size: a 9 by 9 rectangle at 5.5 reads "5.5 5.5 14.5 14.5".
        return fmt::format("{} {} {} {}", r.left, r.top, r.right, r.bottom);
    }
    // "M x y L x y ... Z" for each figure.
    static std::string path(const Platform::PathGeometry& geometry)
    {
        std::string text;
        for (const auto& figure : geometry.figures) {
            text += fmt::format("M {} {}", figure.start.x, figure.start.y);
            for (const auto& segment : figure.segments) {
                // One point means a straight line; any other count becomes a bare "C" without its
                // points, so tests can't tell two curves apart.
                if (segment.size() == 1)
                    text += fmt::format(" L {} {}", segment[0].x, segment[0].y);
                else
                    text += " C";
            }
            if (figure.closed)
                text += " Z";
        }
        // Figures are joined without a separator, and a geometry with no figures gives an empty
        // string.
        return text;
    }

    // In call order; nothing here empties it, so entries add up over several beginDraw/endDraw
    // pairs.
    std::vector<std::string> calls;
    // Set this before the drawing code runs to choose what endDraw reports.
    std::int32_t endResult = 0;
};

} // namespace TestSupport
