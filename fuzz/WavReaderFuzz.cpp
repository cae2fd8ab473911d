// Fuzzes the WAV reader: the chunk walk, the format record, the sample count
// and block reads, plain and through the audio decompressor (in order, after
// a jump, and past both ends). A block always holds one second.

#include "ReaderFuzz.h"

#include "media/AudioBlockBuffer.h"
#include "plugin/io/BuiltInReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static ReaderFuzz::Workspace workspace;
    const std::wstring path = workspace.write("input.wav", data, size);
    Plugin::WaveFileReader reader;
    const auto file = reader.open(path, 0);
    if (!file)
        return 0;
    if (!file->hasAudio() || file->sampleCount <= 0)
        std::abort();
    for (const std::int32_t block : {0, 1, 2, 0, 5, -1, 1000})
        ReaderFuzz::tolerate([&] {
            const auto audio = file->readAudio(block);
            if (audio && audio->samples != file->sampleRate)
                std::abort();
        });
    return 0;
}
