/*
 * Supplies the defaults for an opened media file: both reads throw unless a reader overrides them,
 * while a time becomes a frame number through the rate, scale and frame count.
 */
#include "plugin/io/InputFile.h"

#include "media/AudioBlockBuffer.h"
#include "media/ImageBuffer.h"
#include "system/Exception.h"

#include <algorithm>
#include <cmath>

namespace Plugin {

std::shared_ptr<Media::ImageBuffer> InputFile::readVideo(std::int32_t)
{
    throw System::makeException("Plugin::InputFile::readVideo", "not implement.", nullptr);
}

std::shared_ptr<Media::AudioBlockBuffer> InputFile::readAudio(std::int32_t)
{
    throw System::makeException("Plugin::InputFile::readAudio", "not implement.", nullptr);
}

std::int32_t InputFile::timeToFrame(double seconds)
{
    if (scale == 0 || frameCount <= 0)
        return 0;
    // std::round takes halves away from zero.
    const double frame = std::round(static_cast<double>(rate) * seconds / static_cast<double>(scale));
    if (!(frame > 0.0)) // also NaN
        return 0;
    // Clamped while still a double, so a huge time cannot overflow the cast. Rate 30, scale 1 and
    // 2.5 seconds give 75, or 49 in a file of 50 frames.
    return static_cast<std::int32_t>(std::min(frame, static_cast<double>(frameCount - 1)));
}

} // namespace Plugin
