#pragma once

// The cache sizes "キャッシュサイズの設定": the image cache (100 MB up to the
// installed memory), the audio, waveform and model caches (10 MB up to the
// installed memory), the GPU-memory cache (0 to 65536 MB), the number of
// open files the input service keeps (5 to 200) and the playback buffering
// time (100 to 30000 ms). Installed memory is the setting service's
// physicalMemory (MB). OK stores the values, applies the cache limits in the
// order image, audio, waveform, model, GPU memory (each trims itself at
// once), then the open-file bound, which closes the least recently used
// files beyond it at once; the buffering time counts from the next
// playback. Cancel changes nothing. Main thread only.

#include "dialog/DialogTemplate.h"

namespace Dialog {

class CacheSizeDialog : public DialogTemplate {
public:
    static constexpr const wchar_t* kTitle = L"キャッシュサイズの設定";

    using DialogTemplate::DialogTemplate;

    // Runs the dialog over the setting, cache and input services (any
    // missing: false) and the render service's player when there is one;
    // true for OK.
    bool show();
};

} // namespace Dialog
