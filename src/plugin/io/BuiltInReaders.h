#pragma once

// The four built-in readers, registered in this order before any input
// plug-in: their names, file filters and type flags. So far they open
// nothing (every open gives null, so a file of their extensions fails with
// "can not open file." unless a plug-in reads it); the BMP/TGA, platform
// image, AVI and WAV reading follows with the readers themselves.

#include "plugin/io/InputPlugin.h"

namespace Plugin {

// "Uncompressed Image File Reader": BMP and TGA images.
class ImageFileReader : public InputPlugin {
public:
    ImageFileReader();
    std::shared_ptr<InputFile> open(const std::wstring& path, std::int32_t track) override;
};

// "WIC image file reader": PNG, JPEG, BMP and GIF through the platform's
// image codecs.
class WindowsImageReader : public InputPlugin {
public:
    WindowsImageReader();
    std::shared_ptr<InputFile> open(const std::wstring& path, std::int32_t track) override;
};

// "AVI/AVI2 File Reader".
class AviFileReader : public InputPlugin {
public:
    AviFileReader();
    std::shared_ptr<InputFile> open(const std::wstring& path, std::int32_t track) override;
};

// "Wave File Reader".
class WaveFileReader : public InputPlugin {
public:
    WaveFileReader();
    std::shared_ptr<InputFile> open(const std::wstring& path, std::int32_t track) override;
};

} // namespace Plugin
