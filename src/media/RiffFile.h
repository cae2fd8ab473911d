#pragma once

// Walking the chunks of a RIFF file (AVI, WAV). A chunk cursor names a chunk's
// data (its size and the file offset where the data starts) and the position
// of the next chunk to look at inside it. Positions are 64-bit, so a size near
// 4 GiB cannot wrap a position around to an earlier chunk.
//
// A chunk whose header claims more bytes than its parent (or the file) holds
// ends the walk: the file is damaged, and nothing behind it can be trusted.
// A caller may instead ask for the chunk it looks for to be cut to what is
// there (a recording that was interrupted, or written to a pipe with a
// placeholder size, ends in a data chunk that claims more than the file has).

#include "system/File.h"

#include <cstdint>

namespace Media {

class RiffFile {
public:
    struct Chunk {
        std::uint32_t size = 0;
        std::int64_t start = 0;    // file offset of the chunk's data
        std::int64_t position = 0; // file offset of the next chunk to look at

        std::int64_t end() const { return start + static_cast<std::int64_t>(size); }
        bool contains(std::int64_t offset) const { return start <= offset && offset < end(); }
        // The same chunk with its position back at its start.
        Chunk rewound() const { return Chunk{size, start, start}; }
    };

    // The four characters in file order read as a little-endian value.
    static constexpr std::uint32_t fourcc(const char (&text)[5])
    {
        return static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[0])) |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[1])) << 8 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[2])) << 16 |
               static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[3])) << 24;
    }

    // Reads the RIFF header at offset 0. Throws "invalid RIFF file." when the
    // file does not begin with "RIFF" (or is too short for a header); false
    // when the form type differs from form. The chunk is cut to the file's
    // size, so a file truncated after writing still reads up to its end.
    static bool getRiffChunk(System::File& file, std::uint32_t form, Chunk& riff);

    // What findChunk does when a chunk would end beyond its parent or the file.
    enum class Overrun {
        EndWalk,   // the walk ends there, whatever the chunk is
        CutWanted, // a (non-list) chunk with the id sought is cut to the
                   // bytes that are there and found; any other ends the walk
    };

    // Finds the next chunk with the id, or the next "LIST" of that list type,
    // from the parent's position on, and advances the position past every
    // chunk looked at. A list's cursor starts behind its list type. False when
    // the parent ends, or when a chunk would end beyond the parent or the file
    // (unless overrun lets it be cut; the walk ends behind a cut chunk).
    // Read failures throw the file's exceptions.
    static bool findChunk(System::File& file, std::uint32_t id, Chunk& parent, Chunk& found,
                          Overrun overrun = Overrun::EndWalk);
};

} // namespace Media
