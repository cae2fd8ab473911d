// Fuzzes the image reader of the image service (PNG, JPEG, BMP, GIF and the
// other formats the platform's codecs take, chosen by content): the header
// read when a file is opened and the decoding of its picture. A picture that
// comes back has the size the header gave, and no side beyond 16384.
//
// A picture takes its size in memory whatever the file holds: a few bytes of
// compressed data may decode to a picture of up to 16384 x 16384. Two copies
// of one beyond 4096 x 4096 (the codec's and the result) do not fit the fuzz
// run's 512 MB, so such pictures are opened but not decoded.

#include "ReaderFuzz.h"

#include "media/ImageBuffer.h"
#include "media/ImageService.h"
#include "plugin/io/BuiltInReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ReaderFuzz::Workspace workspace;
    static Media::ImageService service;
    const std::wstring path = workspace.write("input.png", data, size);
    Plugin::WindowsImageReader reader;
    const auto file = reader.open(path, 0);
    if (!file)
        return 0;
    if (file->width <= 0 || file->height <= 0 || file->width > 16384 || file->height > 16384)
        std::abort();
    constexpr std::int64_t kMaxReadPixels = 4096 * 4096;
    if (static_cast<std::int64_t>(file->width) * file->height > kMaxReadPixels)
        return 0;
    ReaderFuzz::tolerate([&] {
        const auto image = file->readVideo(0);
        if (image && (image->width != static_cast<std::uint32_t>(file->width) ||
                      image->height != static_cast<std::uint32_t>(file->height)))
            std::abort();
    });
    return 0;
}
