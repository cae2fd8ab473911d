#pragma once

// The four built-in readers, registered in this order before any input
// plug-in: their names, file filters and type flags, and the file objects
// of the image and WAV readers. The AVI reader's file object is
// AviFileInput.

#include "media/AudioDecompressor.h"
#include "media/WaveFormat.h"
#include "plugin/io/InputFile.h"
#include "plugin/io/InputPlugin.h"
#include "system/AlignedBuffer.h"
#include "system/DataBuffer.h"
#include "system/File.h"

#include <memory>
#include <mutex>

namespace Plugin {

// "Uncompressed Image File Reader": uncompressed 24- and 32-bit BMP and TGA
// images, as one-frame video files. The file is opened anew for each read.
class ImageFileReader : public InputPlugin {
public:
    ImageFileReader();
    std::shared_ptr<InputFile> open(const std::wstring& path, std::int32_t track) override;

    // The shared part of both image files: one frame at rate 1 / 1.
    class ImageFile : public InputFile {
    public:
        explicit ImageFile(std::wstring path);

    protected:
        std::wstring path_;
        // The file's read buffer: one read at a time.
        std::mutex mutex_;
        System::AlignedBuffer readBuffer_;
    };

    class InputBmpImageFile : public ImageFile {
    public:
        using ImageFile::ImageFile;
        // Reads and checks the headers; false when the reader does not take
        // the file. Throws on read failures.
        bool open();
        std::shared_ptr<Media::ImageBuffer> readVideo(std::int32_t frame) override;

    private:
        std::uint32_t dataOffset_ = 0;
        bool topDown_ = false;
    };

    class InputTgaImageFile : public ImageFile {
    public:
        using ImageFile::ImageFile;
        bool open();
        std::shared_ptr<Media::ImageBuffer> readVideo(std::int32_t frame) override;

    private:
        std::uint64_t dataOffset_ = 0;
        std::uint64_t rowBytes_ = 0;
        std::uint64_t dataBytes_ = 0;
        int direction_ = -1; // +1: rows stored from the top
    };
};

// "WIC image file reader": PNG, JPEG, BMP and GIF through the image service,
// first frame only, straight 8-bit RGBA (format 28).
class WindowsImageReader : public InputPlugin {
public:
    WindowsImageReader();
    std::shared_ptr<InputFile> open(const std::wstring& path, std::int32_t track) override;

    class WindowsImageFile : public InputFile {
    public:
        explicit WindowsImageFile(std::wstring path) : path_(std::move(path)) {}
        std::shared_ptr<Media::ImageBuffer> readVideo(std::int32_t frame) override;

    private:
        std::wstring path_;
    };
};

// "AVI/AVI2 File Reader".
class AviFileReader : public InputPlugin {
public:
    AviFileReader();
    std::shared_ptr<InputFile> open(const std::wstring& path, std::int32_t track) override;
};

// "Wave File Reader": RIFF "WAVE" files, integer PCM and float directly and
// other formats through an audio decompressor.
class WaveFileReader : public InputPlugin {
public:
    WaveFileReader();
    std::shared_ptr<InputFile> open(const std::wstring& path, std::int32_t track) override;

    class WavFileInput : public InputFile {
    public:
        WavFileInput() = default;
        ~WavFileInput() override;

        // Parses the file and sets up the decoding; false when it offers no
        // audio. Never throws.
        bool open(const std::wstring& path);
        std::shared_ptr<Media::AudioBlockBuffer> readAudio(std::int32_t block) override;

        struct FileParse {
            // Throws the program's exceptions ("WAVE chunk not found." ...).
            static void open(const std::wstring& path, WavFileInput& input);
        };

    private:
        System::File file_;
        System::DataBuffer format_;
        Media::WaveFormat wave_;   // the stored format
        Media::WaveFormat output_; // what the blocks hold
        std::unique_ptr<Media::AudioDecompressor> decompressor_;
        std::int64_t dataOffset_ = 0;
        std::uint32_t dataSize_ = 0;
        std::uint32_t blockAlign_ = 0;
        std::uint32_t bytesPerSecond_ = 0;
        // Samples in one compressed block, when the format tells (ADPCM).
        std::uint32_t samplesPerBlock_ = 0;
        std::int64_t factSamples_ = -1;
        std::uint32_t sourcePosition_ = 0;
        std::int32_t lastBlock_ = -256;
        std::mutex mutex_;
    };
};

} // namespace Plugin
