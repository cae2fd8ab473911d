/* An input plug-in for the host tests, written in C against the plug-in
 * header. It opens files named "*.xyz" that exist: 10 frames of 4x2 24-bit
 * video at 30/1, and one second of 16-bit stereo PCM at 44100 Hz when the
 * file name contains "sound".
 *
 * Frame f is drawn bottom-up as a DIB: the pixel at column x of the picture's
 * row y (from the top) has blue f, green 10 x and red 100 y. Sample s of the
 * sound has left (s AND 0x7FFF) and right its negation.
 *
 * Words in the file name change what it describes or does:
 *   "yuy2", "yc48", "rgb16"   the video format (YUY2, YC48, RGB 16 bits)
 *   "negheight", "bigside"    a height of -2, a width of 16385
 *   "tag2", "rate0", "chan0"  ADPCM audio, a rate of 0, no channels
 *   "float"                   32-bit float audio (the sample over 32768)
 *   "blank"                   the frame read writes nothing
 *   "fault"                   reading frame 3 faults
 *   "t2f"                     time to frame: 1000 x the time in seconds
 *   "wrongtrack"              selecting a track answers another index
 *
 * Compile definitions: TEST_CONCURRENT sets table flag 16 (no host mutex),
 * TEST_MULTI_TRACK flag 32 with 3 video and 1 audio tracks,
 * TEST_FAULTING_SETTINGS a settings function that faults. The exports
 * TestMaxInside and TestTrackCalls report the most threads seen inside the
 * frame read at once and the func_set_track calls made. */
#include "plugin/io/PluginTables.h"

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct File {
    int sound;
    int blank;
    int fault;
    int floatAudio;
    int timeToFrame;
    int wrongTrack;
    BITMAPINFOHEADER video;
    WAVEFORMATEX audio;
} File;

/* Stores through a null pointer: the fault the host's guard must catch. The
 * pointer is read from a volatile variable, so the compiler cannot see that
 * it is null (and drop the call as unreachable); the undefined-behaviour
 * checks are left out here, or that sanitizer would report the store before
 * the fault happens. */
static int* volatile faultTarget = NULL;

__attribute__((noinline, no_sanitize("undefined"))) static void faultHere(void)
{
    *faultTarget = 1;
}

static atomic_int inside;
static atomic_int maxInside;
static char trackCalls[256];

static INPUT_HANDLE xyzOpen(const char16_t* path)
{
    char narrow[1024];
    size_t length = 0;
    while (path[length] != 0 && length + 1 < sizeof narrow) {
        narrow[length] = (char)path[length];
        ++length;
    }
    narrow[length] = 0;
    FILE* probe = fopen(narrow, "rb");
    if (probe == NULL)
        return NULL;
    fclose(probe);
    const char* name = strrchr(narrow, '/');
    name = name != NULL ? name + 1 : narrow;
    File* file = (File*)calloc(1, sizeof(File));
    file->sound = strstr(name, "sound") != NULL;
    file->blank = strstr(name, "blank") != NULL;
    file->fault = strstr(name, "fault") != NULL;
    file->floatAudio = strstr(name, "float") != NULL;
    file->timeToFrame = strstr(name, "t2f") != NULL;
    file->wrongTrack = strstr(name, "wrongtrack") != NULL;
    BITMAPINFOHEADER video = {40, 4, 2, 1, 24, 0, 0, 0, 0, 0, 0};
    if (strstr(name, "yuy2") != NULL) {
        video.biCompression = 0x32595559u;
        video.biBitCount = 16;
    } else if (strstr(name, "yc48") != NULL) {
        video.biCompression = 0x38344359u;
        video.biBitCount = 48;
    } else if (strstr(name, "rgb16") != NULL) {
        video.biBitCount = 16;
    }
    if (strstr(name, "negheight") != NULL)
        video.biHeight = -2;
    if (strstr(name, "bigside") != NULL)
        video.biWidth = 16385;
    file->video = video;
    WAVEFORMATEX audio = {1, 2, 44100, 44100 * 4, 4, 16, 0};
    if (file->floatAudio) {
        audio.wFormatTag = 3;
        audio.wBitsPerSample = 32;
        audio.nBlockAlign = 8;
        audio.nAvgBytesPerSec = 44100 * 8;
    }
    if (strstr(name, "tag2") != NULL)
        audio.wFormatTag = 2;
    if (strstr(name, "rate0") != NULL)
        audio.nSamplesPerSec = 0;
    if (strstr(name, "chan0") != NULL)
        audio.nChannels = 0;
    file->audio = audio;
    trackCalls[0] = 0;
    return file;
}

static bool xyzClose(INPUT_HANDLE handle)
{
    free(handle);
    return true;
}

static bool xyzInfoGet(INPUT_HANDLE handle, INPUT_INFO* info)
{
    File* file = (File*)handle;
    info->flag = INPUT_INFO_FLAG_VIDEO | (file->sound ? INPUT_INFO_FLAG_AUDIO : 0) |
                 (file->timeToFrame ? INPUT_INFO_FLAG_TIME_TO_FRAME : 0);
    info->rate = 30;
    info->scale = 1;
    info->frame_count = 10;
    info->video_format = &file->video;
    info->video_format_size = sizeof file->video;
    info->sample_count = 44100;
    info->audio_format = &file->audio;
    info->audio_format_size = sizeof file->audio;
    return true;
}

static int32_t xyzReadVideo(INPUT_HANDLE handle, int32_t frame, void* buffer)
{
    const File* file = (const File*)handle;
    const int now = atomic_fetch_add(&inside, 1) + 1;
    int seen = atomic_load(&maxInside);
    while (now > seen && !atomic_compare_exchange_weak(&maxInside, &seen, now)) {}
    /* Long enough for another thread to arrive while this one is inside. */
    const struct timespec pause = {0, 2000000};
    nanosleep(&pause, NULL);
    if (file->fault && frame == 3) {
        atomic_fetch_sub(&inside, 1);
        faultHere();
    }
    if (!file->blank && file->video.biCompression == 0 && file->video.biBitCount == 24) {
        unsigned char* bytes = (unsigned char*)buffer;
        const int width = file->video.biWidth;
        const int height = file->video.biHeight;
        const int pitch = (width * 3 + 3) & ~3;
        for (int row = 0; row < height; ++row) {
            const int top = height - 1 - row; /* DIB rows start at the bottom */
            for (int x = 0; x < width; ++x) {
                unsigned char* pixel = bytes + row * pitch + x * 3;
                pixel[0] = (unsigned char)frame;
                pixel[1] = (unsigned char)(10 * x);
                pixel[2] = (unsigned char)(100 * top);
            }
        }
    }
    atomic_fetch_sub(&inside, 1);
    return 1;
}

static int32_t xyzReadAudio(INPUT_HANDLE handle, int32_t start, int32_t length, void* buffer)
{
    const File* file = (const File*)handle;
    for (int32_t i = 0; i < length; ++i) {
        const int value = (start + i) & 0x7FFF;
        if (file->floatAudio) {
            float* samples = (float*)buffer;
            samples[2 * i] = (float)value / 32768.0f;
            samples[2 * i + 1] = -(float)value / 32768.0f;
        } else {
            int16_t* samples = (int16_t*)buffer;
            samples[2 * i] = (int16_t)value;
            samples[2 * i + 1] = (int16_t)-value;
        }
    }
    return length;
}

static int32_t xyzSetTrack(INPUT_HANDLE handle, int32_t type, int32_t index)
{
    const File* file = (const File*)handle;
    char call[32];
    snprintf(call, sizeof call, "(%d,%d)", (int)type, (int)index);
    strncat(trackCalls, call, sizeof trackCalls - strlen(trackCalls) - 1);
    if (index < 0)
        return type == 0 ? 3 : 1;
    return file->wrongTrack ? index + 1 : index;
}

static int32_t xyzTimeToFrame(INPUT_HANDLE handle, double time)
{
    (void)handle;
    return (int32_t)(time * 1000.0);
}

#ifdef TEST_FAULTING_SETTINGS
static bool xyzFaultingSettings(void* window, void* module)
{
    (void)window;
    (void)module;
    faultHere();
    return true;
}
#define TEST_TABLE_SETTINGS xyzFaultingSettings
#else
#define TEST_TABLE_SETTINGS NULL
#endif

#ifdef TEST_CONCURRENT
#define TEST_TABLE_CONCURRENT INPUT_PLUGIN_FLAG_CONCURRENT
#else
#define TEST_TABLE_CONCURRENT 0
#endif
#ifdef TEST_MULTI_TRACK
#define TEST_TABLE_MULTI_TRACK INPUT_PLUGIN_FLAG_MULTI_TRACK
#else
#define TEST_TABLE_MULTI_TRACK 0
#endif

static INPUT_PLUGIN_TABLE table = {
    INPUT_PLUGIN_FLAG_VIDEO | INPUT_PLUGIN_FLAG_AUDIO | TEST_TABLE_CONCURRENT | TEST_TABLE_MULTI_TRACK,
    u"Test Xyz Reader",
    u"XyzFile (*.xyz)\0*.xyz\0",
    u"Test Xyz Reader information",
    xyzOpen,
    xyzClose,
    xyzInfoGet,
    xyzReadVideo,
    xyzReadAudio,
    TEST_TABLE_SETTINGS,
    xyzSetTrack,
    xyzTimeToFrame,
};

EXPORT INPUT_PLUGIN_TABLE* GetInputPluginTable(void)
{
    return &table;
}

EXPORT int TestMaxInside(void)
{
    return atomic_load(&maxInside);
}

EXPORT const char* TestTrackCalls(void)
{
    return trackCalls;
}
