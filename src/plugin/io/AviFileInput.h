#pragma once

// An AVI file opened by the built-in AVI/AVI2 reader: RIFF "AVI " files and
// their OpenDML extension (further "AVIX" RIFF chunks reached through the
// streams' super indexes). Video comes from one stream, uncompressed frames
// as they are stored and compressed ones through a video decompressor; audio
// from one stream, integer PCM and float as stored and anything else through
// an audio decompressor.
//
// Compressed video chunks are stored in decoding order. Pictures come out of
// the decompressor in display order, and frame n is the picture shown at n:
// a read feeds chunks from a key frame (or on from the last read) until that
// picture comes out. While each picture comes out as its chunk goes in, the
// chunk that held a picture is its frame. Once the codec shows that it
// holds pictures back to reorder them (B-frames), pictures are counted
// instead, from the first one that a key frame's chunk or a later one gave
// (all pictures stored before a key frame are shown before all stored from
// it on). The B-frames stored after a key frame may be shown before it and
// refer to the frames before it, so a seek then decodes from the key frame
// before. With a codec that, started at a key frame, drops just those
// B-frames (MPEG-4 part 2), a later seek starts at the key frame itself once
// a run has counted how many there are. The last few pictures taken are
// kept, so rereading a frame or stepping back a little decodes nothing.
//
// Each file reads through its own read buffers (one for frames, one for
// audio), each with its own mutex, held from filling the buffer until the
// result has been copied out; so one file may be read for video and audio
// from different threads, through separate file handles.

#include "media/AudioDecompressor.h"
#include "media/BitmapInfoHeader.h"
#include "media/RiffFile.h"
#include "media/VideoDecompressor.h"
#include "media/WaveFormat.h"
#include "plugin/io/InputFile.h"
#include "system/AlignedBuffer.h"
#include "system/DataBuffer.h"
#include "system/File.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Plugin {

class AviFileInput : public InputFile {
public:
    struct VideoIndexEntry {
        std::int64_t offset = 0; // file offset of the frame's data
        std::uint32_t size = 0;
        std::uint8_t delta = 0; // 1: not a key frame
    };
    struct AudioIndexEntry {
        std::int64_t streamPosition = 0; // bytes of the stream before this chunk
        std::int64_t offset = 0;         // file offset of the chunk's data
        std::uint32_t size = 0;
    };

    // The state of opening: the chunk cursors, the streams chosen and the
    // indexes collected.
    struct FileParse {
        System::File file;
        std::uint64_t fileSize = 0;
        Media::RiffFile::Chunk riff, hdrl, movi, idx1;
        bool openDml = false;
        std::vector<std::int64_t> standardIndexOffsets;
        std::uint16_t videoStream = 0xFFFF; // the two characters of the stream number
        std::uint16_t audioStream = 0xFFFF;
        std::uint64_t expectedVideoEntries = 0;
        std::uint64_t expectedAudioEntries = 0;

        // Parses the headers and builds the indexes into input. Throws the
        // program's exceptions ("AVI chunk not found." ...).
        void open(const std::wstring& path, AviFileInput& input);
        void getVideoStreamHeader(AviFileInput& input, const Media::RiffFile::Chunk& strl, const std::uint8_t* strh,
                                  int streamIndex);
        void getAudioStreamHeader(AviFileInput& input, const Media::RiffFile::Chunk& strl, const std::uint8_t* strh,
                                  int streamIndex);

    private:
        // Reads the stream's "indx": collects the standard-index offsets and
        // gives the expected entry count (only a reservation hint).
        std::uint64_t readSuperIndex(const Media::RiffFile::Chunk& strl);
        void readOpenDmlIndexes(AviFileInput& input);
        void readOldIndex(AviFileInput& input);
        void scanMovi(AviFileInput& input);
        void addVideoEntry(AviFileInput& input, std::int64_t offset, std::uint32_t size, std::uint8_t delta);
        void addAudioEntry(AviFileInput& input, std::int64_t offset, std::uint32_t size);
        std::int64_t audioTotal_ = 0;
    };

    AviFileInput() = default;
    ~AviFileInput() override;

    // The whole open: parse, decoder set-up, the read handles. False when the
    // file has neither usable video nor usable audio; never throws.
    bool open(const std::wstring& path);

    std::shared_ptr<Media::ImageBuffer> readVideo(std::int32_t frame) override;
    std::shared_ptr<Media::AudioBlockBuffer> readAudio(std::int32_t block) override;

    // Two FOURCCs, upper-cased (ASCII letters only), are the same when equal;
    // "DIB " and "\0DIB" count as 0 (uncompressed).
    static bool isSameFourcc(std::uint32_t a, std::uint32_t b);

    // Compressed chunks handed to the video decompressor since the file was
    // opened (how much work reads took).
    std::uint64_t getDecodedChunkCount() const { return decodedChunks_; }
    const std::vector<VideoIndexEntry>& getVideoIndex() const { return videoIndex_; }
    const std::vector<AudioIndexEntry>& getAudioIndex() const { return audioIndex_; }

private:
    using Picture = Media::VideoDecompressor::Picture;

    bool openVideoDecoder();
    bool openAudio();
    // Decoder path: the picture shown at the frame, or empty when none came
    // out for it.
    Picture pictureOf(std::int32_t frame);
    // One attempt; empty with the restart flag set when the run showed that
    // the stream reorders its pictures and must be decoded again counting.
    Picture decodeUntil(std::int32_t frame, bool& restart);
    // Flushes the decoder and starts a run that counts from the key frame;
    // direct: the run starts at the key frame, whose leading pictures are
    // known.
    void startRun(std::int32_t start, std::int32_t key, bool direct);
    // Notes how many pictures are shown before a key frame's own, from the
    // display frame its picture was counted at and the pictures counted
    // before it.
    void learnLeadingPictures(std::int32_t chunk, std::int32_t display);
    // Feeds the next chunk (or the end of the stream); false when there is
    // nothing more to feed.
    bool feedNextChunk();
    // The display frame of the first picture from the key frame's chunk or a
    // later one, when pictures are counted: a zero-size chunk gives none.
    std::int32_t firstDisplayFrom(std::int32_t key) const;
    Picture cachedPicture(std::int32_t display) const;
    void keepPicture(std::int32_t display, const Picture& picture);
    std::int32_t keyFrameAtOrBefore(std::int32_t frame) const;
    std::shared_ptr<Media::ImageBuffer> makeImage(const Media::BitmapInfoHeader& header, const void* bits,
                                                  bool topDown) const;

    System::File videoFile_;
    System::File audioFile_;
    std::vector<VideoIndexEntry> videoIndex_;
    std::vector<AudioIndexEntry> audioIndex_;

    System::DataBuffer videoFormat_;
    std::uint32_t handler_ = 0;
    Media::BitmapInfoHeader outputHeader_;
    // Uncompressed RGB stored top-down (a negative biHeight).
    bool topDown_ = false;
    std::unique_ptr<Media::VideoDecompressor> videoDecompressor_;
    std::int32_t lastDecodedFrame_ = -256;

    // The decoder's run: the chunk it started at, the key frame it counts
    // from, the last chunk fed and whether the end of the stream was sent.
    bool running_ = false;
    std::int32_t runStart_ = 0;
    std::int32_t anchorChunk_ = 0;
    std::int32_t lastFedChunk_ = -1;
    bool streamEnded_ = false;
    // The highest chunk whose picture came out in this run (a lower one after
    // it means the codec reorders), the display frame the next counted
    // picture gets (-1 before the first from the key frame on), and the last
    // picture taken with its display frame.
    std::int64_t highestTag_ = -1;
    std::int32_t nextDisplay_ = -1;
    std::int32_t lastDisplay_ = -1;
    Picture lastTaken_;
    // The codec holds pictures back to reorder them: they are counted.
    bool reordering_ = false;
    // Per chunk, for key frames once counted: the pictures stored after it
    // and shown before it (B-frames that also refer to the frames before
    // the key frame), -1 while unknown, -2 when a run started at the key
    // frame did not give its picture first. Sized with reordering_.
    std::vector<std::int8_t> leadingPictures_;
    bool directRun_ = false;
    // The display frames and chunks of the last pictures counted in this
    // run, oldest first.
    struct CountedPicture {
        std::int32_t display = 0;
        std::int64_t tag = 0;
    };
    std::vector<CountedPicture> recentTags_;
    // The recently taken pictures by display frame, oldest first, at most
    // pictureCacheSize_; the one last written into the output buffer.
    struct CachedPicture {
        std::int32_t display = 0;
        Picture picture;
    };
    std::vector<CachedPicture> pictureCache_;
    std::size_t pictureCacheSize_ = 1;
    Picture writtenPicture_;
    // Zero-size chunks before each chunk; empty when the stream has none.
    std::vector<std::int32_t> emptyChunksBefore_;
    std::uint64_t decodedChunks_ = 0;

    System::DataBuffer audioFormat_;
    Media::WaveFormat wave_;
    std::unique_ptr<Media::AudioDecompressor> audioDecompressor_;
    std::uint32_t audioBlockAlign_ = 0;
    std::int64_t audioBlocksInIndex_ = 0;
    std::uint32_t headerRate_ = 0;
    std::uint32_t headerScale_ = 0;
    std::uint32_t headerLength_ = 0;
    std::size_t audioEntry_ = 0;
    std::int32_t lastAudioBlock_ = -256;

    // The file's read buffers.
    std::mutex videoMutex_;
    System::AlignedBuffer videoReadBuffer_;
    std::mutex audioMutex_;
};

} // namespace Plugin
