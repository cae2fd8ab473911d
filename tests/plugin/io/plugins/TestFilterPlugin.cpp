// A filter plug-in for the host tests, built once per variant (the compile
// definitions choose its behaviour). It appends what the host asks of it to
// the file named by VOMIRA_TEST_PLUGIN_LOG: "init <version>", "uninit".
//
// With TEST_ITEMS it has the items "mode" (track 0 … 10, step 1), "speed"
// (track, value 0.1, step 0.01), "on" (check), "tint" (colour 0xFF8000),
// "level" twice (select Low 0 / High 10), "picture" twice (file, "*.png",
// then a longer filter of movies), and
// video and audio functions whose behaviour "mode" chooses:
//   video: 0 true without a callback, 1 set 200 × 100 of opaque red,
//          2 get then set the same picture, 3 fault, 4 false,
//          5 get into the record TestPixels (first 16 bytes)
//   audio: 0 true without a callback, 1 set channel 0 to 0.5 only,
//          2 get channel 1 into TestSamples, 3 fault, 4 false
//   both:  6 wait 200 µs, then keep "speed" in TestSpeedVideo or
//          TestSpeedAudio (a value another call could have overwritten)
// Each call stores what it saw in TestSeen. TEST_BAD_ITEM adds an item of
// the type word "text".
#include "plugin/io/PluginTables.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#define EXPORT extern "C" __attribute__((visibility("default")))

#ifndef TEST_FLAG
#define TEST_FLAG 1
#endif

#ifdef TEST_ITEMS
// What the last call saw: the written-back values and the records.
struct Seen {
    double mode, speed;
    int32_t on;
    uint32_t tint;
    int32_t level;
    char16_t picture[64];
    FILTER_SCENE_INFO scene;
    FILTER_OBJECT_INFO object;
    int32_t widthInside, heightInside;
};

#endif

namespace {

// Stores through a null pointer: the fault the host's guard must catch. The
// pointer is read from a volatile variable, so the compiler cannot see that
// it is null (and drop the call as unreachable); the undefined-behaviour
// checks are left out here, or that sanitizer would report the store before
// the fault happens.
int* volatile faultTarget = nullptr;

[[maybe_unused]] __attribute__((noinline, no_sanitize("undefined"))) void faultHere()
{
    *faultTarget = 1;
}

[[maybe_unused]] void note(const char* line)
{
    if (const char* path = std::getenv("VOMIRA_TEST_PLUGIN_LOG")) {
        if (std::FILE* file = std::fopen(path, "a")) {
            std::fprintf(file, "%s\n", line);
            std::fclose(file);
        }
    }
}

#ifdef TEST_ITEMS
FILTER_ITEM_TRACK mode = {u"track", u"mode", 0.0, 0.0, 10.0, 1.0};
FILTER_ITEM_TRACK speed = {u"track", u"speed", 0.1, 0.0, 10.0, 0.01};
FILTER_ITEM_CHECK on = {u"check", u"on", true};
FILTER_ITEM_COLOR tint = {u"color", u"tint", 0x00FF8000u};
FILTER_ITEM_SELECT_ENTRY levels[] = {{u"Low", 0}, {u"High", 10}, {nullptr, 0}};
FILTER_ITEM_SELECT level = {u"select", u"level", 10, levels};
FILTER_ITEM_SELECT_ENTRY otherLevels[] = {{u"Other", 5}, {nullptr, 0}};
FILTER_ITEM_SELECT levelAgain = {u"select", u"level", 0, otherLevels};
FILTER_ITEM_FILE picture = {u"file", u"picture", u"", u"Image (*.png)\0*.png\0"};
FILTER_ITEM_FILE pictureAgain = {u"file", u"picture", u"",
                                 u"Movie files of every kind the host may open (*.avi;*.mp4;*.mov;*.mkv)\0"
                                 u"*.avi;*.mp4;*.mov;*.mkv\0"};
#ifdef TEST_BAD_ITEM
FILTER_ITEM badItem = {u"text", u"words"};
#endif
FILTER_ITEM* items[] = {reinterpret_cast<FILTER_ITEM*>(&mode),
                        reinterpret_cast<FILTER_ITEM*>(&speed),
                        reinterpret_cast<FILTER_ITEM*>(&on),
                        reinterpret_cast<FILTER_ITEM*>(&tint),
                        reinterpret_cast<FILTER_ITEM*>(&level),
                        reinterpret_cast<FILTER_ITEM*>(&levelAgain),
                        reinterpret_cast<FILTER_ITEM*>(&picture),
                        reinterpret_cast<FILTER_ITEM*>(&pictureAgain),
#ifdef TEST_BAD_ITEM
                        &badItem,
#endif
                        nullptr};

bool procVideo(FILTER_PROC_VIDEO* video);
bool procAudio(FILTER_PROC_AUDIO* audio);
#else
FILTER_ITEM* items[] = {nullptr};
#endif

FILTER_PLUGIN_TABLE table = {
    TEST_FLAG,
#if defined(TEST_NULL_NAME)
    nullptr,
#elif defined(TEST_LABEL)
    u"Test Input Object",
#elif defined(TEST_BAD_ITEM)
    u"Test Bad Filter",
#else
    u"Test Filter",
#endif
#ifdef TEST_LABEL
    u"Test Group",
#else
    nullptr,
#endif
    u"Test Filter information",
    items,
#ifdef TEST_ITEMS
    procVideo,
    procAudio,
#else
    nullptr,
    nullptr,
#endif
};

} // namespace

#ifdef TEST_ITEMS
#define EXPORTED_DATA __attribute__((visibility("default")))
extern "C" {
EXPORTED_DATA Seen TestSeen;
EXPORTED_DATA uint8_t TestPixels[16];
EXPORTED_DATA float TestSamples[4];
EXPORTED_DATA double TestSpeedVideo;
EXPORTED_DATA double TestSpeedAudio;
}

namespace {

void record(const FILTER_SCENE_INFO* scene, const FILTER_OBJECT_INFO* object)
{
    TestSeen.mode = mode.value;
    TestSeen.speed = speed.value;
    TestSeen.on = on.value;
    TestSeen.tint = tint.value;
    TestSeen.level = level.value;
    int i = 0;
    for (; picture.value != nullptr && picture.value[i] != 0 && i < 63; ++i)
        TestSeen.picture[i] = picture.value[i];
    TestSeen.picture[i] = 0;
    TestSeen.scene = *scene;
    TestSeen.object = *object;
}

double speedAfterAWhile()
{
    const timespec pause = {0, 200000};
    nanosleep(&pause, nullptr);
    return speed.value;
}

bool procVideo(FILTER_PROC_VIDEO* video)
{
    const int m = static_cast<int>(mode.value);
    if (m == 6) {
        TestSpeedVideo = speedAfterAWhile();
        return true;
    }
    record(video->scene, video->object);
    if (m == 1) {
        static uint8_t red[200 * 100 * 4];
        for (int i = 0; i < 200 * 100; ++i) {
            red[i * 4] = 255;
            red[i * 4 + 3] = 255;
        }
        video->set_image_data(red, 200, 100);
        TestSeen.widthInside = video->object->image_width;
        TestSeen.heightInside = video->object->image_height;
    } else if (m == 2 || m == 5) {
        const int width = video->object->image_width;
        const int height = video->object->image_height;
        uint8_t* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height * 4 + 16));
        video->get_image_data(pixels);
        for (int i = 0; i < 16; ++i)
            TestPixels[i] = pixels[i];
        if (m == 2)
            video->set_image_data(pixels, width, height);
        std::free(pixels);
    } else if (m == 3) {
        faultHere();
    } else if (m == 4) {
        return false;
    }
    return true;
}

bool procAudio(FILTER_PROC_AUDIO* audio)
{
    const int m = static_cast<int>(mode.value);
    if (m == 6) {
        TestSpeedAudio = speedAfterAWhile();
        return true;
    }
    record(audio->scene, audio->object);
    const int count = audio->object->sample_count;
    if (m == 1) {
        float* half = static_cast<float*>(std::malloc(sizeof(float) * (count > 0 ? count : 1)));
        for (int i = 0; i < count; ++i)
            half[i] = 0.5f;
        audio->set_sample_data(half, 0);
        std::free(half);
    } else if (m == 2) {
        float* samples = static_cast<float*>(std::malloc(sizeof(float) * (count > 0 ? count : 1)));
        audio->get_sample_data(samples, 1);
        for (int i = 0; i < 4 && i < count; ++i)
            TestSamples[i] = samples[i];
        std::free(samples);
    } else if (m == 3) {
        faultHere();
    } else if (m == 4) {
        return false;
    }
    return true;
}

} // namespace
#endif

#ifndef TEST_NO_OPTIONAL_EXPORTS
EXPORT bool InitializePlugin(uint32_t version)
{
    char line[64];
    std::snprintf(line, sizeof line, "init %u", version);
    note(line);
#ifdef TEST_INIT_FALSE
    return false;
#else
    return true;
#endif
}

EXPORT void UninitializePlugin()
{
    note("uninit");
#ifdef TEST_FAULT_UNINIT
    faultHere();
#endif
}
#endif

EXPORT FILTER_PLUGIN_TABLE* GetFilterPluginTable()
{
#ifdef TEST_FAULT_TABLE
    faultHere();
#endif
    return &table;
}
