// Fuzzes the uncompressed image reader on .bmp files: the headers, the
// size checks and the picture read. A picture that comes back has the size
// the header gave.

#include "ReaderFuzz.h"

#include "media/ImageBuffer.h"
#include "plugin/io/BuiltInReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ReaderFuzz::Workspace workspace;
    const std::wstring path = workspace.write("input.bmp", data, size);
    Plugin::ImageFileReader reader;
    const auto file = reader.open(path, 0);
    if (!file)
        return 0;
    if (file->width <= 0 || file->height <= 0 || file->width > 16384 || file->height > 16384)
        std::abort();
    ReaderFuzz::tolerate([&] {
        const auto image = file->readVideo(0);
        if (image && (image->width != static_cast<std::uint32_t>(file->width) ||
                      image->height != static_cast<std::uint32_t>(file->height)))
            std::abort();
    });
    return 0;
}
