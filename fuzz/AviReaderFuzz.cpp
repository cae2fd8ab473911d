// Fuzzes the AVI/AVI2 reader: the RIFF chunk walk, the stream headers, the
// three index forms and the reads through them. A frame that comes back has
// the file's size; an audio block holds one second.
//
// A picture takes its size in memory whatever the file holds: a few bytes of
// compressed data may decode to a picture of the size the header gives, up
// to the editor's 16384 x 16384. Two such pictures (the decoder's and the
// frame) beyond 4096 x 4096 do not fit the fuzz run's 512 MB, so frames of
// such files are not read; everything else about them is.

#include "ReaderFuzz.h"

#include "media/AudioBlockBuffer.h"
#include "media/ImageBuffer.h"
#include "plugin/io/BuiltInReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ReaderFuzz::Workspace workspace;
    const std::wstring path = workspace.write("input.avi", data, size);
    Plugin::AviFileReader reader;
    const auto file = reader.open(path, 0);
    if (!file)
        return 0;
    constexpr std::int64_t kMaxReadPixels = 4096 * 4096;
    if (file->hasVideo()) {
        if (file->frameCount <= 0 || file->width <= 0 || file->height <= 0)
            std::abort();
    }
    if (file->hasVideo() && static_cast<std::int64_t>(file->width) * file->height <= kMaxReadPixels) {
        // In order, a jump back and past both ends.
        for (const std::int32_t frame : {0, 1, file->frameCount - 1, file->frameCount / 2, -3, file->frameCount + 2})
            ReaderFuzz::tolerate([&] {
                const auto image = file->readVideo(frame);
                if (image && (image->width != static_cast<std::uint32_t>(file->width) ||
                              image->height != static_cast<std::uint32_t>(file->height)))
                    std::abort();
            });
    }
    if (file->hasAudio()) {
        for (const std::int32_t block : {0, 1, 0, -1, 1000})
            ReaderFuzz::tolerate([&] {
                const auto audio = file->readAudio(block);
                if (audio && audio->samples != file->sampleRate)
                    std::abort();
            });
    }
    return 0;
}
