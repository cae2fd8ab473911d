/*
 * Turns a camera record into text and back, and into view and projection matrices. The view path
 * runs from getLookTarget through getDirection to getViewMatrix, so a target lying on the eye is
 * corrected in one place. The projection is independent of the record: it takes the focal distance
 * as an argument.
 */
#include "effect/CameraView.h"

#include "system/NumberText.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace Effect {

bool CameraView::isDefault() const
{
    return eye[0] == 0.0f && eye[1] == 0.0f && eye[2] == -1024.0f && target[0] == 0.0f && target[1] == 0.0f &&
           target[2] == 0.0f;
}

std::string CameraView::toString() const
{
    if (isDefault())
        return {};
    // fmt's "{:f}" is "%f" without the locale: six decimals.
    return fmt::format("{:f},{:f},{:f},{:f},{:f},{:f}", eye[0], eye[1], eye[2], target[0], target[1], target[2]);
}

void CameraView::fromString(const std::string& text)
{
    std::vector<std::string_view> pieces;
    std::size_t begin = 0;
    while (true) {
        const std::size_t comma = text.find(',', begin);
        pieces.emplace_back(
            std::string_view(text).substr(begin, comma == std::string::npos ? std::string::npos : comma - begin));
        if (comma == std::string::npos)
            break;
        begin = comma + 1;
    }
    // Empty text splits into one empty piece, so reading the text of a default record changes
    // nothing; it does not restore the default.
    if (pieces.size() != 6)
        return;
    // All six pieces are converted before eye or target is touched, so a throw at the last one
    // leaves no half-read camera.
    float values[6];
    for (std::size_t i = 0; i < 6; ++i)
        values[i] = System::textToFloat(pieces[i]);
    if (!std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); }))
        return;
    eye = {values[0], values[1], values[2], eye[3]};
    target = {values[3], values[4], values[5], target[3]};
}

CameraView::Vector CameraView::getLookTarget() const
{
    Vector look = target;
    if (look[0] == eye[0] && look[1] == eye[1] && look[2] == eye[2])
        look[2] += 1.0f;
    return look;
}

CameraView::Vector CameraView::getDirection() const
{
    const Vector look = getLookTarget();
    return {look[0] - eye[0], look[1] - eye[1], look[2] - eye[2], 0.0f};
}

Media::Matrix4 CameraView::getViewMatrix() const
{
    const Vector direction = getDirection();
    const float radians = tilt * Media::kDegreesToRadians;
    const float c = std::cos(radians), s = std::sin(radians);
    // Vectors are rows, so the roll on the right acts after the look-to matrix. At a tilt of 90
    // degrees the view point (1, 0) becomes (0, 1).
    Media::Matrix4 roll = Media::Matrix4::identity();
    roll.at(0, 0) = c;
    roll.at(0, 1) = s;
    roll.at(1, 0) = -s;
    roll.at(1, 1) = c;
    return Media::lookTo({eye[0], eye[1], eye[2]}, {direction[0], direction[1], direction[2]}, {up[0], up[1], up[2]}) *
           roll;
}

Media::Matrix4 CameraView::getProjectionMatrix(float focal, std::int32_t width, std::int32_t height)
{
    // At least 1, so an empty frame does not divide by zero. With focal 1024 and width 1920, view
    // point x = 960, z = 1024 gives clip x 1024 and w 1024, the right edge.
    const float w = static_cast<float>(std::max(width, 1));
    const float h = static_cast<float>(std::max(height, 1));
    Media::Matrix4 projection{};
    projection.at(0, 0) = 2.0f * focal / w;
    projection.at(1, 1) = -2.0f * focal / h;
    projection.at(2, 3) = 1.0f;
    projection.at(3, 2) = focal / 20.0f;
    return projection;
}

} // namespace Effect
