#pragma once

// Test-side helpers for AVI and WAV fixtures made by the ffmpeg command line:
// running ffmpeg, reading its raw output, and a tiny RIFF chunk walker that
// lists the chunks of a file in order (descending into RIFF and LIST).

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace RiffTest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes readFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Runs the ffmpeg command line quietly; false when it fails.
inline bool runFfmpeg(const std::string& arguments)
{
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error -y " + arguments;
    return std::system(command.c_str()) == 0;
}

// What `ffmpeg <arguments> -` writes to standard output.
inline Bytes ffmpegOutput(const std::string& arguments)
{
    const std::string command = "ffmpeg -nostdin -hide_banner -loglevel error " + arguments + " -";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), &::pclose);
    Bytes output;
    if (!pipe)
        return output;
    std::uint8_t block[65536];
    std::size_t count = 0;
    while ((count = std::fread(block, 1, sizeof(block), pipe.get())) > 0)
        output.insert(output.end(), block, block + count);
    return output;
}

struct Chunk {
    std::string id;
    Bytes data;
};

inline std::uint32_t readU32(const Bytes& bytes, std::size_t offset)
{
    return bytes.at(offset) | bytes.at(offset + 1) << 8 | bytes.at(offset + 2) << 16 |
           static_cast<std::uint32_t>(bytes.at(offset + 3)) << 24;
}

inline void walk(const Bytes& file, std::size_t offset, std::size_t end, std::vector<Chunk>& chunks)
{
    while (offset + 8 <= end) {
        const std::string id(file.begin() + static_cast<std::ptrdiff_t>(offset),
                             file.begin() + static_cast<std::ptrdiff_t>(offset + 4));
        const std::size_t size = readU32(file, offset + 4);
        const std::size_t dataEnd = std::min(end, offset + 8 + size);
        if (id == "RIFF" || id == "LIST")
            walk(file, offset + 12, dataEnd, chunks);
        else
            chunks.push_back({id, Bytes(file.begin() + static_cast<std::ptrdiff_t>(offset + 8),
                                        file.begin() + static_cast<std::ptrdiff_t>(dataEnd))});
        offset += 8 + size + (size & 1);
    }
}

// Every chunk of the file in order, lists flattened.
inline std::vector<Chunk> chunksOf(const Bytes& file)
{
    std::vector<Chunk> chunks;
    walk(file, 0, file.size(), chunks);
    return chunks;
}

// The data of the first chunk with the id; empty when there is none.
inline Bytes firstChunk(const std::vector<Chunk>& chunks, const std::string& id)
{
    for (const Chunk& chunk : chunks)
        if (chunk.id == id)
            return chunk.data;
    return {};
}

} // namespace RiffTest
