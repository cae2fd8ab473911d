/*
 * Lets the user edit the cache limits, the file handle bound and the preview buffering time.
 * Current values are read from the services into integer fields, create runs the dialog, and only
 * after OK does each value go back to the service it came from. The setting service supplies just
 * the upper limit for the image, audio, waveform and model caches.
 */
#include "dialog/CacheSizeDialog.h"

#include "cache/CacheService.h"
#include "dialog/DialogItems.h"
#include "plugin/io/InputService.h"
#include "render/MoviePlayer.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"

namespace Dialog {

bool CacheSizeDialog::show()
{
    Setting::SettingService* setting = Setting::SettingService::current();
    Cache::CacheService* caches = Cache::CacheService::current();
    Plugin::InputService* input = Plugin::InputService::current();
    Render::RenderService* render = Render::RenderService::current();
    // render is left out of this test because the dialog works without it.
    if (setting == nullptr || caches == nullptr || input == nullptr)
        return false;
    // Without a render service (no GPU) there is no player to keep the
    // buffering time: its field shows the player's default and is dropped.
    std::int32_t bufferTime = 500;
    if (render != nullptr)
        bufferTime = render->getPlayer().bufferTime;
    const std::int32_t installed = setting->physicalMemory;

    // With 16384 MB installed this field accepts 100 to 16384; the VRAM field below has a fixed
    // limit of 65536 that does not follow installed memory.
    auto* image = addItem<DialogItemInteger>(L"画像キャッシュサイズ [MB]", caches->getImageCache().getCacheSize(), 100,
                                             installed);
    auto* audio =
        addItem<DialogItemInteger>(L"音声キャッシュサイズ [MB]", caches->getAudioCache().getCacheSize(), 10, installed);
    auto* waveform = addItem<DialogItemInteger>(L"音声波形キャッシュサイズ [MB]",
                                                caches->getWaveformCache().getCacheSize(), 10, installed);
    auto* model = addItem<DialogItemInteger>(L"モデルデータキャッシュサイズ [MB]",
                                             caches->getModelCache().getCacheSize(), 10, installed);
    auto* vram =
        addItem<DialogItemInteger>(L"VRAMデータキャッシュサイズ [MB]", caches->getVramCache().getCacheSize(), 0, 65536);
    auto* files = addItem<DialogItemInteger>(L"ファイルハンドルキャッシュ数", input->getFileHandleMax(), 5, 200);
    auto* buffer = addItem<DialogItemInteger>(L"プレビュー再生のバッファリング時間 [ms]", bufferTime, 100, 30000);
    // A false result leaves before the first setter, so no cache has been trimmed when the user
    // cancels.
    if (!create())
        return false;
    caches->getImageCache().setCacheSize(image->value);
    caches->getAudioCache().setCacheSize(audio->value);
    caches->getWaveformCache().setCacheSize(waveform->value);
    caches->getModelCache().setCacheSize(model->value);
    caches->getVramCache().setCacheSize(vram->value);
    input->setFileHandleMax(files->value);
    if (render != nullptr)
        render->getPlayer().bufferTime = buffer->value;
    return true;
}

} // namespace Dialog
