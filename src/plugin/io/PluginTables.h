/*
 * The records that cross the boundary between the editor and its plug-in
 * libraries ("*.vof2" filter, "*.voi2" input and "*.voo2" output plug-ins).
 * This header is plain C so that a plug-in can be written in C or C++; the
 * editor includes it too.
 *
 * Layout rules: little-endian, pointers 64 bits, natural alignment; every
 * size is fixed below by a static assertion, since plug-ins built against an
 * older copy of this header must keep working. Texts are UTF-16 (char16_t),
 * NUL-terminated; file-dialog filters are description/pattern pairs, each
 * NUL-terminated, the list ended by an empty text.
 *
 * Exports of a plug-in library (all optional but the table getter):
 *   bool InitializePlugin(uint32_t version);       called with VOMIRA_PLUGIN_VERSION
 *   FILTER_PLUGIN_TABLE* GetFilterPluginTable(void);   (or Input / Output)
 *   void UninitializePlugin(void);                 called before unloading
 */
#ifndef VOMIRA_PLUGIN_TABLES_H
#define VOMIRA_PLUGIN_TABLES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#define VOMIRA_PLUGIN_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#include <stdbool.h>
#include <uchar.h>
#define VOMIRA_PLUGIN_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The host version handed to "InitializePlugin". */
#define VOMIRA_PLUGIN_VERSION 2001400u

/* ---- Media formats the input plug-in describes its frames and samples with. */

#pragma pack(push, 2)
typedef struct BITMAPINFOHEADER {
    uint32_t biSize;
    int32_t biWidth;
    int32_t biHeight; /* positive: rows from the bottom */
    uint16_t biPlanes;
    uint16_t biBitCount;
    uint32_t biCompression; /* 0 for RGB, else a four-character code */
    uint32_t biSizeImage;
    int32_t biXPelsPerMeter;
    int32_t biYPelsPerMeter;
    uint32_t biClrUsed;
    uint32_t biClrImportant;
} BITMAPINFOHEADER;

typedef struct WAVEFORMATEX {
    uint16_t wFormatTag; /* 1 integer PCM, 3 IEEE float */
    uint16_t nChannels;
    uint32_t nSamplesPerSec;
    uint32_t nAvgBytesPerSec;
    uint16_t nBlockAlign;
    uint16_t wBitsPerSample;
    uint16_t cbSize;
} WAVEFORMATEX;
#pragma pack(pop)

VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(BITMAPINFOHEADER) == 40, "BITMAPINFOHEADER is 40 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is 18 bytes");

/* ---- Input plug-ins ("GetInputPluginTable"). */

enum {
    INPUT_PLUGIN_FLAG_VIDEO = 1,       /* claims its extensions as video files */
    INPUT_PLUGIN_FLAG_AUDIO = 2,       /* claims its extensions as audio files */
    INPUT_PLUGIN_FLAG_CONCURRENT = 16, /* thread-safe: called without the host's mutex */
    INPUT_PLUGIN_FLAG_MULTI_TRACK = 32 /* several tracks per file: func_set_track is used */
};

enum {
    INPUT_INFO_FLAG_VIDEO = 1,
    INPUT_INFO_FLAG_AUDIO = 2,
    INPUT_INFO_FLAG_TIME_TO_FRAME = 16 /* func_time_to_frame gives the frame for a time */
};

typedef void* INPUT_HANDLE;

typedef struct INPUT_INFO {
    int32_t flag;
    int32_t rate;
    int32_t scale;
    int32_t frame_count;
    BITMAPINFOHEADER* video_format;
    int32_t video_format_size;
    int32_t sample_count;
    WAVEFORMATEX* audio_format;
    int32_t audio_format_size;
    int32_t reserved;
} INPUT_INFO;

typedef struct INPUT_PLUGIN_TABLE {
    int32_t flag;
    const char16_t* name;
    const char16_t* filter;
    const char16_t* information;
    INPUT_HANDLE (*func_open)(const char16_t* path);
    bool (*func_close)(INPUT_HANDLE handle);
    bool (*func_info_get)(INPUT_HANDLE handle, INPUT_INFO* info);
    int32_t (*func_read_video)(INPUT_HANDLE handle, int32_t frame, void* buffer);
    int32_t (*func_read_audio)(INPUT_HANDLE handle, int32_t start, int32_t length, void* buffer);
    bool (*func_config)(void* window, void* module); /* may be null */
    int32_t (*func_set_track)(INPUT_HANDLE handle, int32_t type, int32_t index);
    int32_t (*func_time_to_frame)(INPUT_HANDLE handle, double time);
} INPUT_PLUGIN_TABLE;

VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(INPUT_INFO) == 48, "INPUT_INFO is 48 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(INPUT_PLUGIN_TABLE) == 96, "INPUT_PLUGIN_TABLE is 96 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(offsetof(INPUT_INFO, video_format) == 16 && offsetof(INPUT_INFO, sample_count) == 28 &&
                                offsetof(INPUT_INFO, audio_format) == 32 &&
                                offsetof(INPUT_INFO, audio_format_size) == 40,
                            "INPUT_INFO field offsets");
VOMIRA_PLUGIN_STATIC_ASSERT(offsetof(INPUT_PLUGIN_TABLE, name) == 8 && offsetof(INPUT_PLUGIN_TABLE, func_open) == 32 &&
                                offsetof(INPUT_PLUGIN_TABLE, func_time_to_frame) == 88,
                            "INPUT_PLUGIN_TABLE field offsets");

/* ---- Filter plug-ins ("GetFilterPluginTable"). */

enum {
    FILTER_PLUGIN_FLAG_VIDEO = 1,
    FILTER_PLUGIN_FLAG_AUDIO = 2,
    FILTER_PLUGIN_FLAG_INPUT = 4 /* the effect is an input, not a filter */
};

/* Every item begins with its type word ("track", "check", "color", "select",
 * "file") and its name; the value and the kind's own fields follow. */
typedef struct FILTER_ITEM {
    const char16_t* type;
    const char16_t* name;
} FILTER_ITEM;

typedef struct FILTER_ITEM_TRACK {
    const char16_t* type; /* "track" */
    const char16_t* name;
    double value;
    double s; /* minimum */
    double e; /* maximum */
    double step;
} FILTER_ITEM_TRACK;

typedef struct FILTER_ITEM_CHECK {
    const char16_t* type; /* "check" */
    const char16_t* name;
    bool value;
} FILTER_ITEM_CHECK;

typedef struct FILTER_ITEM_COLOR {
    const char16_t* type; /* "color" */
    const char16_t* name;
    uint32_t value; /* 0xRRGGBB */
} FILTER_ITEM_COLOR;

typedef struct FILTER_ITEM_SELECT_ENTRY {
    const char16_t* name; /* null ends the list */
    int32_t value;
} FILTER_ITEM_SELECT_ENTRY;

typedef struct FILTER_ITEM_SELECT {
    const char16_t* type; /* "select" */
    const char16_t* name;
    int32_t value;
    FILTER_ITEM_SELECT_ENTRY* list;
} FILTER_ITEM_SELECT;

typedef struct FILTER_ITEM_FILE {
    const char16_t* type; /* "file" */
    const char16_t* name;
    const char16_t* value;
    const char16_t* filefilter;
} FILTER_ITEM_FILE;

typedef struct FILTER_SCENE_INFO {
    int32_t width;
    int32_t height;
    int32_t rate;
    int32_t scale;
    int32_t sample_rate;
} FILTER_SCENE_INFO;

typedef struct FILTER_OBJECT_INFO {
    int64_t id;
    int32_t frame;
    int32_t frame_count;
    double time;
    double total_time;
    int32_t image_width;
    int32_t image_height;
    int64_t sample_index;
    int64_t sample_total;
    int32_t sample_count;
    int32_t channel_count;
} FILTER_OBJECT_INFO;

typedef struct FILTER_PROC_VIDEO {
    const FILTER_SCENE_INFO* scene;
    const FILTER_OBJECT_INFO* object;
    void (*get_image_data)(void* buffer);
    void (*set_image_data)(const void* buffer, int32_t width, int32_t height);
} FILTER_PROC_VIDEO;

typedef struct FILTER_PROC_AUDIO {
    const FILTER_SCENE_INFO* scene;
    const FILTER_OBJECT_INFO* object;
    void (*get_sample_data)(float* buffer, int32_t channel);
    void (*set_sample_data)(const float* buffer, int32_t channel);
} FILTER_PROC_AUDIO;

typedef struct FILTER_PLUGIN_TABLE {
    int32_t flag;
    const char16_t* name;
    const char16_t* label; /* may be null */
    const char16_t* information;
    FILTER_ITEM** items; /* ended by a null pointer; never null itself */
    bool (*func_proc_video)(FILTER_PROC_VIDEO* video);
    bool (*func_proc_audio)(FILTER_PROC_AUDIO* audio);
} FILTER_PLUGIN_TABLE;

VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(FILTER_ITEM_TRACK) == 48, "FILTER_ITEM_TRACK is 48 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(FILTER_ITEM_CHECK) == 24, "FILTER_ITEM_CHECK is 24 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(FILTER_ITEM_COLOR) == 24, "FILTER_ITEM_COLOR is 24 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(FILTER_ITEM_SELECT_ENTRY) == 16, "FILTER_ITEM_SELECT_ENTRY is 16 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(FILTER_ITEM_SELECT) == 32, "FILTER_ITEM_SELECT is 32 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(FILTER_ITEM_FILE) == 32, "FILTER_ITEM_FILE is 32 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(FILTER_SCENE_INFO) == 20, "FILTER_SCENE_INFO is 20 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(FILTER_OBJECT_INFO) == 64, "FILTER_OBJECT_INFO is 64 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(FILTER_PROC_VIDEO) == 32, "FILTER_PROC_VIDEO is 32 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(FILTER_PROC_AUDIO) == 32, "FILTER_PROC_AUDIO is 32 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(FILTER_PLUGIN_TABLE) == 56, "FILTER_PLUGIN_TABLE is 56 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(offsetof(FILTER_OBJECT_INFO, time) == 16 &&
                                offsetof(FILTER_OBJECT_INFO, image_width) == 32 &&
                                offsetof(FILTER_OBJECT_INFO, sample_index) == 40 &&
                                offsetof(FILTER_OBJECT_INFO, sample_count) == 56,
                            "FILTER_OBJECT_INFO field offsets");
VOMIRA_PLUGIN_STATIC_ASSERT(offsetof(FILTER_ITEM_SELECT, list) == 24 && offsetof(FILTER_ITEM_FILE, filefilter) == 24,
                            "FILTER_ITEM field offsets");
VOMIRA_PLUGIN_STATIC_ASSERT(offsetof(FILTER_PLUGIN_TABLE, items) == 32, "FILTER_PLUGIN_TABLE field offsets");

/* ---- Output plug-ins ("GetOutputPluginTable"). */

typedef struct OUTPUT_INFO {
    int32_t flag; /* always 3: video and audio */
    int32_t width;
    int32_t height;
    int32_t rate;
    int32_t scale;
    int32_t frame_count;
    int32_t audio_rate;
    int32_t audio_channels;
    int32_t audio_sample_count;
    const char16_t* save_file;
    void* (*func_get_video)(int32_t frame, uint32_t format);
    void* (*func_get_audio)(int32_t start, int32_t length, int32_t* readed, uint32_t format);
    bool (*func_is_abort)(void);
    void (*func_set_progress)(int32_t now, int32_t total);
    void (*func_set_prefetch_size)(int32_t video, int32_t audio);
} OUTPUT_INFO;

typedef struct OUTPUT_PLUGIN_TABLE {
    int32_t flag;
    const char16_t* name;
    const char16_t* filter;
    const char16_t* information;
    bool (*func_output)(OUTPUT_INFO* info);
    bool (*func_config)(void* window, void* module); /* may be null */
    const char16_t* (*func_get_config_text)(void);   /* may be null */
} OUTPUT_PLUGIN_TABLE;

VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(OUTPUT_INFO) == 88, "OUTPUT_INFO is 88 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(sizeof(OUTPUT_PLUGIN_TABLE) == 56, "OUTPUT_PLUGIN_TABLE is 56 bytes");
VOMIRA_PLUGIN_STATIC_ASSERT(offsetof(OUTPUT_INFO, audio_sample_count) == 32 && offsetof(OUTPUT_INFO, save_file) == 40 &&
                                offsetof(OUTPUT_INFO, func_set_prefetch_size) == 80,
                            "OUTPUT_INFO field offsets");

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* VOMIRA_PLUGIN_TABLES_H */
