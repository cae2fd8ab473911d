#include "plugin/io/BuiltInReaders.h"

#include "plugin/io/InputFile.h"

namespace Plugin {

using namespace std::string_literals;

ImageFileReader::ImageFileReader()
    : InputPlugin(L"Uncompressed Image File Reader", L"BmpFile (*.bmp)\0*.bmp\0TgaFile (*.tga)\0*.tga\0"s,
                  kVideo | kImage)
{
}

std::shared_ptr<InputFile> ImageFileReader::open(const std::wstring&, std::int32_t)
{
    return nullptr;
}

WindowsImageReader::WindowsImageReader()
    : InputPlugin(L"WIC image file reader",
                  L"PngFile (*.png)\0*.png\0JpegFile (*.jpg)\0*.jpg\0BmpFile (*.bmp)\0*.bmp\0GifFile (*.gif)\0*.gif\0"s,
                  kVideo | kImage)
{
}

std::shared_ptr<InputFile> WindowsImageReader::open(const std::wstring&, std::int32_t)
{
    return nullptr;
}

AviFileReader::AviFileReader() : InputPlugin(L"AVI/AVI2 File Reader", L"AviFile (*.avi)\0*.avi\0"s, kVideo | kAudio) {}

std::shared_ptr<InputFile> AviFileReader::open(const std::wstring&, std::int32_t)
{
    return nullptr;
}

WaveFileReader::WaveFileReader() : InputPlugin(L"Wave File Reader", L"WavFile (*.wav)\0*.wav\0"s, kAudio) {}

std::shared_ptr<InputFile> WaveFileReader::open(const std::wstring&, std::int32_t)
{
    return nullptr;
}

} // namespace Plugin
