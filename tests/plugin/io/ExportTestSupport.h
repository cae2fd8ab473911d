#pragma once

// Test support for the export: a fake renderer that delivers frames and
// audio blocks of a known pattern (and records what it was asked for), and
// a scene fixture with the edit service whose current scene the export
// reads.

#include "edit/EditService.h"
#include "edit/Scene.h"
#include "plugin/io/OutputFile.h"
#include "setting/SettingService.h"

#include "setting/SettingTestEnvironment.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace ExportTest {

// The byte of channel c at (x, y) of frame f: different for every frame,
// row, column and channel, so a swapped row or frame shows.
inline std::uint8_t patternByte(std::int32_t frame, std::uint32_t x, std::uint32_t y, std::uint32_t c)
{
    return static_cast<std::uint8_t>(frame * 37 + x * 3 + y * 11 + c * 61);
}

// Frames as images of the requested format with pattern bytes (alpha 255
// for 87 unless patternAlpha), audio blocks of the frame's samples holding a
// ramp; requests are answered on the renderer's own thread, in order.
class FakeRenderer : public Plugin::ExportRenderer {
public:
    FakeRenderer(std::int32_t width, std::int32_t height, std::int32_t rate, std::int32_t scale,
                 std::int32_t samplingRate)
        : width_(width), height_(height), rate_(rate), scale_(scale), samplingRate_(samplingRate)
    {
    }
    ~FakeRenderer() override { thread_.stop(); }

    void requestFrame(std::int32_t frame, std::uint32_t format, bool alphaFlag, FrameDelivery deliver) override
    {
        {
            std::lock_guard lock(mutex_);
            frameRequests.push_back(frame);
            lastAlphaFlag = alphaFlag;
        }
        if (onFrameRequest)
            onFrameRequest(frame);
        if (std::find(missingFrames.begin(), missingFrames.end(), frame) != missingFrames.end())
            return;
        thread_.pushTask(3, [this, frame, format, deliver] { deliver(makeFrame(frame, format)); });
    }
    void waitFrames(WaitAt) override { thread_.waitTasks(); }
    void requestAudio(std::int32_t frame, std::uint32_t formatTag, AudioDelivery deliver) override
    {
        {
            std::lock_guard lock(mutex_);
            audioRequests.push_back(frame);
        }
        if (std::find(missingAudio.begin(), missingAudio.end(), frame) != missingAudio.end())
            return;
        thread_.pushTask(3, [this, frame, formatTag, deliver] { deliver(makeBlock(frame, formatTag)); });
    }
    void waitAudio(WaitAt) override { thread_.waitTasks(); }

    std::shared_ptr<Media::ImageBuffer> makeFrame(std::int32_t frame, std::uint32_t format) const
    {
        auto image =
            Media::ImageBuffer::create(format, static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_));
        const std::uint32_t bytesPerPixel = format == 107 ? 2 : (format == 10 || format == 11) ? 8 : 4;
        for (std::uint32_t y = 0; y < image->height; ++y) {
            std::uint8_t* row = image->getRow(y);
            for (std::uint32_t x = 0; x < image->width; ++x)
                for (std::uint32_t c = 0; c < bytesPerPixel; ++c)
                    row[x * bytesPerPixel + c] = patternByte(frame, x, y, c);
            if (format == 88)
                for (std::uint32_t x = 0; x < image->width; ++x)
                    row[x * 4 + 3] = 0;
            if (format == 87 && !patternAlpha)
                for (std::uint32_t x = 0; x < image->width; ++x)
                    row[x * 4 + 3] = 255;
        }
        return image;
    }

    // Sample s of the scene, channel c, as a 16-bit value.
    static std::int16_t sampleValue(std::int64_t s, std::uint32_t c)
    {
        return static_cast<std::int16_t>((s * 7 + c * 1000) % 30000 - 15000);
    }

    std::shared_ptr<Media::RawAudioBuffer> makeBlock(std::int32_t frame, std::uint32_t formatTag) const
    {
        const std::int64_t begin = Plugin::OutputFile::frameToSample(frame, samplingRate_, rate_, scale_);
        const std::int64_t end = Plugin::OutputFile::frameToSample(frame + 1, samplingRate_, rate_, scale_);
        auto block = std::make_shared<Media::RawAudioBuffer>();
        block->channels = 2;
        block->format = formatTag;
        block->bitsPerSample = formatTag == 3 ? 32 : 16;
        block->blockSize = formatTag == 3 ? 8 : 4;
        block->samples = static_cast<std::uint32_t>(end - begin);
        block->bytes.allocMemory(block->samples * block->blockSize);
        for (std::uint32_t i = 0; i < block->samples; ++i)
            for (std::uint32_t c = 0; c < 2; ++c) {
                const std::int16_t value = sampleValue(begin + i, c);
                if (formatTag == 3) {
                    const float f = value / 32768.0f;
                    std::memcpy(block->bytes.getData() + i * 8 + c * 4, &f, 4);
                } else {
                    std::memcpy(block->bytes.getData() + i * 4 + c * 2, &value, 2);
                }
            }
        return block;
    }

    std::vector<std::int32_t> getFrameRequests() const
    {
        std::lock_guard lock(mutex_);
        return frameRequests;
    }
    std::vector<std::int32_t> getAudioRequests() const
    {
        std::lock_guard lock(mutex_);
        return audioRequests;
    }

    // Called on the requesting thread before a frame is queued.
    std::function<void(std::int32_t frame)> onFrameRequest;
    // Frames, and frames' audio blocks, for which nothing is ever delivered.
    std::vector<std::int32_t> missingFrames;
    std::vector<std::int32_t> missingAudio;
    bool patternAlpha = false;
    bool lastAlphaFlag = false;

private:
    std::int32_t width_, height_, rate_, scale_, samplingRate_;
    mutable std::mutex mutex_;
    std::vector<std::int32_t> frameRequests;
    std::vector<std::int32_t> audioRequests;
    Worker::WorkerThread thread_{"FakeRenderer"};
};

// The settings and edit services with a current scene of the given size,
// rates and last frame.
class SceneFixture {
public:
    SceneFixture(std::int32_t width, std::int32_t height, std::int32_t rate, std::int32_t scale,
                 std::int32_t samplingRate, std::int32_t lastFrame)
    {
        settings = std::make_unique<Setting::SettingService>(metrics);
        edit = std::make_unique<Edit::EditService>();
        scene = edit->getCurrentScene();
        scene->setFrameSize(width, height);
        scene->setVideoRate(rate, scale);
        scene->audioRate = samplingRate;
        scene->createObject(0, 0, lastFrame);
        scene->rebuildLayers();
    }
    ~SceneFixture()
    {
        scene.reset();
        edit.reset();
        settings.reset();
    }

    std::shared_ptr<FakeRenderer> makeRenderer() const
    {
        return std::make_shared<FakeRenderer>(scene->getFrameWidth(), scene->getFrameHeight(), scene->getVideoRate(),
                                              scene->getVideoScale(), scene->audioRate);
    }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<Edit::EditService> edit;
    std::shared_ptr<Edit::Scene> scene;
};

} // namespace ExportTest
