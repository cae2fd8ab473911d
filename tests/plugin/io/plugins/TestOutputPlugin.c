/* An output plug-in for the host tests, written in C against the plug-in
 * header: a writer that stores what it pulls. Its export writes, beside the
 * chosen path, "<path>.txt" with the OUTPUT_INFO fields and what the
 * callbacks answered, and "<path>" itself with every frame's bytes in order
 * followed by every sample's bytes.
 *
 * Words in the chosen file name change what the export asks for:
 *   "yuy2", "code5"   the frames as YUY2, or in the unknown format code 5
 *   "prefetch"        func_set_prefetch_size(8, 8) first
 *   "pastend"         one audio call reaching 100 samples past the end
 *   "format2"         one audio call in the unknown format 2
 *   "nullread"        one audio call with a null read pointer
 *   "huge"            audio calls for 2^29 float and 2^30 16-bit sample
 *                     frames and for the largest length, more bytes than a
 *                     32-bit size holds
 *   "fault"           a fault inside func_output
 * Frames are pulled in order; each frame's checksum is taken again when the
 * next func_get_video begins and both are written ("same" or "changed").
 *
 * Compile definitions: TEST_NO_CONFIG (no func_config), TEST_NO_CONFIG_TEXT
 * (no func_get_config_text), TEST_NO_OPTIONAL_EXPORTS (no InitializePlugin
 * or UninitializePlugin). */
#include "plugin/io/PluginTables.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

static void narrowPath(const char16_t* path, char* narrow, size_t size)
{
    size_t length = 0;
    while (path[length] != 0 && length + 1 < size) {
        narrow[length] = (char)path[length];
        ++length;
    }
    narrow[length] = 0;
}

static unsigned long checksum(const unsigned char* bytes, size_t size)
{
    unsigned long sum = 5381;
    for (size_t i = 0; i < size; ++i)
        sum = sum * 33 + bytes[i];
    return sum;
}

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

static bool testOutput(OUTPUT_INFO* info)
{
    char path[1024];
    narrowPath(info->save_file, path, sizeof path);
    const char* name = strrchr(path, '/');
    name = name != NULL ? name + 1 : path;
    char textPath[1100];
    snprintf(textPath, sizeof textPath, "%s.txt", path);
    FILE* text = fopen(textPath, "wb");
    FILE* data = fopen(path, "wb");
    if (text == NULL || data == NULL)
        return false;
    fprintf(text, "info %d %d %d %d %d %d %d %d %d\n", info->flag, info->width, info->height, info->rate, info->scale,
            info->frame_count, info->audio_rate, info->audio_channels, info->audio_sample_count);

    if (strstr(name, "fault") != NULL) {
        fclose(text);
        fclose(data);
        faultHere();
    }
    if (strstr(name, "prefetch") != NULL)
        info->func_set_prefetch_size(8, 8);

    uint32_t format = 0;
    size_t frameBytes = (size_t)((info->width * 3 + 3) & ~3) * (size_t)info->height;
    if (strstr(name, "yuy2") != NULL) {
        format = 0x32595559u;
        frameBytes = (size_t)info->width * 2 * (size_t)info->height;
    } else if (strstr(name, "code5") != NULL) {
        format = 5;
        frameBytes = (size_t)info->width * 8 * (size_t)info->height;
    }
    const unsigned char* last = NULL;
    unsigned long lastSum = 0;
    for (int frame = 0; frame < info->frame_count && !info->func_is_abort(); ++frame) {
        if (last != NULL) {
            /* The previous frame must be unchanged until this call. */
            fprintf(text, "frame %d %s\n", frame - 1, checksum(last, frameBytes) == lastSum ? "same" : "changed");
        }
        const unsigned char* bytes = (const unsigned char*)info->func_get_video(frame, format);
        if (bytes == NULL) {
            fprintf(text, "frame %d null\n", frame);
            last = NULL;
            continue;
        }
        fwrite(bytes, 1, frameBytes, data);
        last = bytes;
        lastSum = checksum(bytes, frameBytes);
        info->func_set_progress(frame + 1, info->frame_count);
    }
    int32_t total = 0;
    for (int32_t start = 0; start < info->audio_sample_count; start += 1000) {
        int32_t read = -1;
        const void* samples = info->func_get_audio(start, 1000, &read, 1);
        if (samples != NULL && read > 0)
            fwrite(samples, 4, (size_t)read, data);
        total += read;
    }
    fprintf(text, "samples %d\n", total);
    if (strstr(name, "pastend") != NULL) {
        int32_t read = -1;
        info->func_get_audio(info->audio_sample_count - 10, 100, &read, 1);
        fprintf(text, "pastend %d\n", read);
    }
    if (strstr(name, "format2") != NULL) {
        int32_t read = -1;
        info->func_get_audio(0, 100, &read, 2);
        fprintf(text, "format2 %d\n", read);
    }
    if (strstr(name, "huge") != NULL) {
        const struct {
            const char* what;
            int32_t length;
            uint32_t format;
        } requests[] = {{"float", 1 << 29, 3}, {"pcm", 1 << 30, 1}, {"largest", 0x7FFFFFFF, 1}};
        for (size_t i = 0; i < sizeof requests / sizeof requests[0]; ++i) {
            int32_t read = -1;
            info->func_get_audio(0, requests[i].length, &read, requests[i].format);
            fprintf(text, "huge %s %d\n", requests[i].what, read);
        }
        /* An ordinary request afterwards is served as before. */
        int32_t read = -1;
        info->func_get_audio(0, 1000, &read, 1);
        fprintf(text, "after huge %d\n", read);
    }
    if (strstr(name, "nullread") != NULL) {
        info->func_get_audio(0, 100, NULL, 1);
        fprintf(text, "nullread done\n");
    }
    fclose(text);
    fclose(data);
    return true;
}

#ifndef TEST_NO_CONFIG
static int configCalls;
static bool testConfig(void* window, void* module)
{
    (void)window;
    (void)module;
    ++configCalls;
    return true;
}
#define TEST_CONFIG testConfig
#else
#define TEST_CONFIG NULL
#endif

#ifndef TEST_NO_CONFIG_TEXT
static const char16_t* testConfigText(void)
{
    return u"quality=5";
}
#define TEST_CONFIG_TEXT testConfigText
#else
#define TEST_CONFIG_TEXT NULL
#endif

static OUTPUT_PLUGIN_TABLE table = {
    3,           u"Test Stored Writer", u"Stored (*.stored)\0*.stored\0", u"Test Stored Writer information", testOutput,
    TEST_CONFIG, TEST_CONFIG_TEXT,
};

EXPORT OUTPUT_PLUGIN_TABLE* GetOutputPluginTable(void)
{
    return &table;
}

#ifndef TEST_NO_OPTIONAL_EXPORTS
EXPORT bool InitializePlugin(uint32_t version)
{
    return version == VOMIRA_PLUGIN_VERSION;
}

EXPORT void UninitializePlugin(void) {}
#endif
