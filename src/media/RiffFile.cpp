/*
 * Steps through RIFF chunks with small reads and keeps no state beyond the cursors the caller
 * passes in. getRiffChunk checks the 12-byte file header and yields the outermost cursor.
 * findChunk moves that cursor forward and hands out a second one for the match, which can in turn
 * be the parent of a nested search. A search resumes behind the last chunk looked at, so chunks
 * wanted in another order need a rewound cursor.
 */
#include "media/RiffFile.h"

#include "system/Exception.h"

#include <algorithm>

namespace Media {

namespace {

std::uint32_t readU32(const std::uint8_t* at)
{
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

} // namespace

bool RiffFile::getRiffChunk(System::File& file, std::uint32_t form, Chunk& riff)
{
    const std::uint64_t fileSize = file.getSize();
    std::uint8_t header[12] = {};
    if (fileSize >= 8) {
        file.seek(0);
        file.readBlock(header, 8);
    }
    // Tested before the form type is read, so a 9-byte file throws here and not in that read.
    if (fileSize < 12 || readU32(header) != fourcc("RIFF"))
        throw System::makeException("Media::RiffFile::getRiffChunk", "invalid RIFF file.", nullptr);
    file.readBlock(header + 8, 4);
    if (readU32(header + 8) != form)
        return false;
    // The claimed size counts the form type, which lies before the data: a claim of 100 in a
    // 60-byte file gives min(96, 48) = 48.
    const std::uint32_t claimed = readU32(header + 4);
    const std::uint64_t size = std::min<std::uint64_t>(claimed < 4 ? 0 : claimed - 4, fileSize - 12);
    riff = Chunk{static_cast<std::uint32_t>(size), 12, 12};
    return true;
}

bool RiffFile::findChunk(System::File& file, std::uint32_t id, Chunk& parent, Chunk& found, Overrun overrun)
{
    const std::int64_t fileSize = static_cast<std::int64_t>(file.getSize());
    const std::int64_t limit = std::min(parent.end(), fileSize);
    while (parent.contains(parent.position)) {
        const std::int64_t offset = parent.position;
        if (offset + 8 > limit) {
            parent.position = parent.end(); // a header cut off by the end
            return false;
        }
        std::uint8_t header[8];
        file.seek(offset);
        file.readBlock(header, 8);
        const std::uint32_t chunkId = readU32(header);
        const std::uint32_t size = readU32(header + 4);
        const std::int64_t dataEnd = offset + 8 + static_cast<std::int64_t>(size);
        if (dataEnd > limit) {
            // Damaged: the walk stops here rather than reading past the parent.
            parent.position = parent.end();
            if (overrun == Overrun::CutWanted && chunkId == id && chunkId != fourcc("LIST")) {
                // The bytes that are there; limit - offset - 8 is below size.
                found = Chunk{static_cast<std::uint32_t>(limit - offset - 8), offset + 8, offset + 8};
                return true;
            }
            return false;
        }
        // Chunks start at even offsets: data ending at 25 puts the next header at 26. A LIST is
        // stepped over whole, contents included.
        parent.position = dataEnd + (dataEnd & 1);
        if (chunkId == id) {
            found = Chunk{size, offset + 8, offset + 8};
            return true;
        }
        if (chunkId == fourcc("LIST") && size >= 4) {
            std::uint8_t type[4];
            file.readBlock(type, 4);
            if (readU32(type) == id) {
                // A LIST at offset 100 with size 50 gives 46 bytes from 112.
                found = Chunk{size - 4, offset + 12, offset + 12};
                return true;
            }
        }
    }
    return false;
}

} // namespace Media
