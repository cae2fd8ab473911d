/* An input plug-in for the host tests, written in C against the plug-in
 * header. It opens files named "*.xyz" that exist: 10 frames of 4x2 24-bit
 * video at 30/1, and one second of 16-bit stereo PCM at 44100 Hz when the
 * file name contains "sound". */
#include "plugin/io/PluginTables.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

typedef struct File {
    int sound;
} File;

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
    File* file = (File*)calloc(1, sizeof(File));
    file->sound = strstr(narrow, "sound") != NULL;
    return file;
}

static bool xyzClose(INPUT_HANDLE handle)
{
    free(handle);
    return true;
}

static BITMAPINFOHEADER videoFormat = {40, 4, 2, 1, 24, 0, 0, 0, 0, 0, 0};
static WAVEFORMATEX audioFormat = {1, 2, 44100, 44100 * 4, 4, 16, 0};

static bool xyzInfoGet(INPUT_HANDLE handle, INPUT_INFO* info)
{
    const File* file = (const File*)handle;
    info->flag = INPUT_INFO_FLAG_VIDEO | (file->sound ? INPUT_INFO_FLAG_AUDIO : 0);
    info->rate = 30;
    info->scale = 1;
    info->frame_count = 10;
    info->video_format = &videoFormat;
    info->video_format_size = sizeof videoFormat;
    info->sample_count = 44100;
    info->audio_format = &audioFormat;
    info->audio_format_size = sizeof audioFormat;
    return true;
}

static int32_t xyzReadVideo(INPUT_HANDLE handle, int32_t frame, void* buffer)
{
    (void)handle;
    (void)frame;
    (void)buffer;
    return 0;
}

static int32_t xyzReadAudio(INPUT_HANDLE handle, int32_t start, int32_t length, void* buffer)
{
    (void)handle;
    (void)start;
    (void)buffer;
    return length;
}

static INPUT_PLUGIN_TABLE table = {
    INPUT_PLUGIN_FLAG_VIDEO | INPUT_PLUGIN_FLAG_AUDIO,
    u"Test Xyz Reader",
    u"XyzFile (*.xyz)\0*.xyz\0",
    u"Test Xyz Reader information",
    xyzOpen,
    xyzClose,
    xyzInfoGet,
    xyzReadVideo,
    xyzReadAudio,
    NULL,
    NULL,
    NULL,
};

EXPORT INPUT_PLUGIN_TABLE* GetInputPluginTable(void)
{
    return &table;
}
