#pragma once

// The built-in AVI writer "AVIファイル出力": uncompressed video (24-bit or
// 32-bit RGB, YUY2, or 64-bit "PA64"/"HF64") and a stereo audio stream of
// 16-bit PCM or 32-bit float. A file stays a plain RIFF AVI with an 'idx1'
// index until a RIFF chunk reaches the limit (0x7E000000 bytes); from then
// on it is OpenDML (AVI 2.0): further 'AVIX' RIFF chunks, a super index
// 'indx' per stream and a standard index 'ix00'/'ix01' per stream and RIFF
// chunk, at most 100 RIFF chunks in all.
//
// The header chunks are written with placeholders ('JUNK' of 1624, 1624 and
// 260 bytes that become the super indexes and LIST 'odml'), and the headers
// are rewritten after every closed RIFF chunk, so an export that fails or is
// aborted leaves a file whose closed RIFF chunks are complete.

#include "plugin/io/OutputPlugin.h"
#include "system/File.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Plugin {

class AviFileSave : public OutputPlugin {
public:
    AviFileSave();
    ~AviFileSave() override;

    std::shared_ptr<OutputFile> createFile() override;
    std::shared_ptr<OutputFile> createFileForPath(const std::wstring& path) override;
    void showSetting() override;
    // "Video: " + VideoType + " / Audio: " + AudioType.
    std::wstring getSettingText() override;
    void loadConfig(const std::string& section, System::IniFile* ini) override;

    std::wstring videoType = L"RGB24bit";
    std::wstring audioType = L"PCM16bit";

private:
    std::string section_;
    std::unique_ptr<System::Config> config_;
    std::unique_ptr<System::Config::String> videoTypeParameter_;
    std::unique_ptr<System::Config::String> audioTypeParameter_;
    std::unique_ptr<System::Config::Binding> binding_;
};

class AviFileSaveFile : public OutputFile {
public:
    // A RIFF chunk whose size reaches this many bytes is closed after the
    // frame that crossed it.
    static constexpr std::uint64_t kRiffLimit = 0x7E000000;
    static constexpr std::int32_t kMaxRiffChunks = 100;

    // The DXGI format and the DIB compression of a "VideoType" text; any
    // other text counts as "RGB24bit".
    static std::uint32_t videoFormatOf(const std::wstring& videoType);
    // The format tag (1 or 3) of an "AudioType" text; any other text counts
    // as "PCM16bit".
    static std::uint32_t audioFormatOf(const std::wstring& audioType);

    // riffLimit other than kRiffLimit is for tests: it lets small files
    // cross into the OpenDML layout.
    AviFileSaveFile(std::wstring path, const std::wstring& videoType, const std::wstring& audioType,
                    ExportSupply* supply = nullptr, std::uint64_t riffLimit = kRiffLimit);
    ~AviFileSaveFile() override;

    bool save() override;

    std::uint32_t getVideoFormat() const { return videoFormat_; }
    std::uint32_t getAudioFormatTag() const { return audioFormatTag_; }

private:
    struct IndexEntry {
        std::int64_t position; // of the chunk header
        std::uint32_t size;
        std::uint16_t stream; // 0 video, 1 audio
        std::uint8_t nonKey;
    };
    struct SuperIndexEntry {
        std::uint64_t offset;
        std::uint32_t size;
        std::uint32_t duration;
    };

    void writeBytes(const void* data, std::uint32_t size);
    void writeZeros(std::uint32_t size);
    void writeU16(std::uint16_t value);
    void writeU32(std::uint32_t value);
    void writeU64(std::uint64_t value);
    // Writes the code and a 0 size; returns the position after the size.
    std::int64_t openChunk(std::uint32_t fourCC);
    std::int64_t openList(std::uint32_t listCode, std::uint32_t listType);
    // Fills in the size of the chunk whose data starts at dataStart and pads
    // an odd size with one zero byte.
    void closeChunk(std::int64_t dataStart);
    void writeChunk(std::uint32_t fourCC, const void* data, std::uint32_t size);
    // Writes bytes at an earlier position and returns to the end.
    void rewrite(std::int64_t position, const void* data, std::uint32_t size);
    void writeAlignmentJunk();

    void writeHeaders();
    void writeVideoFrame(const Media::ImageBuffer& image);
    void closeRiffChunk();
    void changeRiffChunk();
    void writeStandardIndex(std::int32_t stream, std::uint32_t duration);
    void rewriteHeaders(bool firstRiff);
    std::vector<std::uint8_t> makeAvih() const;
    std::vector<std::uint8_t> makeStrh(std::int32_t stream) const;
    std::vector<std::uint8_t> makeSuperIndex(std::int32_t stream) const;

    std::uint32_t videoFormat_;
    std::uint32_t audioFormatTag_;
    std::uint32_t audioBits_;
    std::uint32_t audioChannels_ = 2;
    std::uint32_t audioBlockAlign_;
    std::uint64_t riffLimit_;

    System::File file_;
    std::int64_t position_ = 0;
    std::int64_t riffData_ = 0; // after the current RIFF's size field
    std::int64_t hdrlData_ = 0;
    std::int64_t moviData_ = 0; // after the current 'movi' list's size field
    std::int64_t moviType_ = 0; // position of the current 'movi' list type
    std::int64_t avihData_ = 0;
    std::int64_t strhData_[2] = {0, 0};
    std::int64_t indxHeader_[2] = {0, 0}; // the placeholders' chunk headers
    std::int64_t odmlHeader_ = 0;
    std::int64_t riffStart_ = 0;
    std::int32_t closedRiffs_ = 0;
    bool avi2_ = false;
    std::uint32_t riffStartFrames_ = 0;
    std::uint32_t riffStartSamples_ = 0;
    std::uint32_t videoFrames_ = 0;
    std::uint32_t audioSamples_ = 0;
    std::uint32_t maxVideoChunk_ = 0;
    std::uint32_t maxAudioChunk_ = 0;
    std::vector<IndexEntry> index_;
    std::vector<SuperIndexEntry> superIndex_[2];
    // The DIB of the current frame when no cache service lends its buffer.
    System::AlignedBuffer ownConversionBuffer_;
};

} // namespace Plugin
