#pragma once

// The services the editor makes to load and render a project whose scripts
// run on the real Lua engines, for the tests that load such projects through
// the real project loader and render them with the real render workers.

#include "cache/CacheService.h"
#include "edit/EditService.h"
#include "effect/EffectItemSelect.h"
#include "effect/registry/EffectService.h"
#include "main/ProgramEffectHost.h"
#include "media/Direct2DService.h"
#include "media/Direct3DService.h"
#include "media/ImageService.h"
#include "media/RenderBuffer.h"
#include "platform/GpuDevice.h"
#include "platform/GpuTexture.h"
#include "plugin/io/InputService.h"
#include "plugin/io/OutputService.h"
#include "plugin/script/ScriptService.h"
#include "render/RenderService.h"
#include "setting/SettingService.h"
#include "setting/SettingValue.h"
#include "system/StringHelper.h"
#include "undo/UndoService.h"

#include "setting/SettingTestEnvironment.h"
#include "support/GpuServices.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace ScriptProjectTest {

// What never comes never comes at all: the limit only turns the hang into a
// failure, generous for a busy machine.
constexpr auto kWaitLimit = std::chrono::seconds(120);

// Waits until the condition holds, within kWaitLimit.
template <typename Condition>
inline bool waitFor(Condition condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// A project of one scene of width x height at 30/1 holding objects (in the
// project file's form), the cursor at cursor.
inline std::string projectText(const std::string& path, int width, int height, const std::string& objects,
                               int cursor = 0)
{
    return "[project]\r\nfile=" + path +
           "\r\ndisplay.scene=0\r\n[scene.0]\r\nscene=0\r\nname=Root\r\nvideo.width=" + std::to_string(width) +
           "\r\nvideo.height=" + std::to_string(height) +
           "\r\nvideo.rate=30\r\nvideo.scale=1\r\naudio.rate=44100\r\ncursor.frame=" + std::to_string(cursor) +
           "\r\ndisplay.frame=0\r\ndisplay.layer=0\r\ndisplay.zoom=10000\r\ndisplay.order=0\r\n" + objects;
}

// The services the editor makes for a project render, in start-up's order,
// released in the reverse one.
class ScriptProjectServices {
public:
    ScriptProjectServices()
    {
        settings = std::make_unique<Setting::SettingService>(metrics);
        gpu = std::make_unique<TestSupport::GpuServices>();
        direct2D = std::make_unique<Media::Direct2DService>();
        images = std::make_unique<Media::ImageService>();
        input = std::make_unique<Plugin::InputService>();
        output = std::make_unique<Plugin::OutputService>();
        scripts = std::make_unique<Plugin::ScriptService>();
        scripts->registerPlugin<Plugin::LuaScript>();
        scripts->registerPlugin<Plugin::LuaJitScript>();
        caches = std::make_unique<Cache::CacheService>();
        // As start-up builds it: the list is built once for the process.
        Effect::EffectItemFontSelect::buildFontList(direct2D->fontManager, Setting::DefaultFamily.get());
        effects = std::make_unique<Effect::EffectService>();
        undo = std::make_unique<Undo::UndoService>();
        edit = std::make_unique<Edit::EditService>();
        render = std::make_unique<Render::RenderService>();
        host = std::make_unique<Main::ProgramEffectHost>(&render->getPlayer());
    }
    ~ScriptProjectServices()
    {
        host.reset();
        render.reset();
        edit.reset();
        undo.reset();
        effects.reset();
        caches.reset();
        scripts.reset();
        output.reset();
        input.reset();
        images.reset();
        direct2D.reset();
        gpu.reset();
        settings.reset();
    }
    ScriptProjectServices(const ScriptProjectServices&) = delete;
    ScriptProjectServices& operator=(const ScriptProjectServices&) = delete;

    // Writes a project into the folder and opens it as the File menu does.
    bool open(const std::string& file, int width, int height, const std::string& objects, int cursor = 0)
    {
        const std::string path = (folder.path() / file).string();
        std::ofstream(path, std::ios::binary) << projectText(path, width, height, objects, cursor);
        return edit->loadProject(System::toWideString(path), false, true);
    }

    // Asks for an edit-preview frame of the current scene; the size of the
    // frame its callback got goes to rendered, with readBack once its texels
    // have been read back, as the preview shows them.
    void requestPreview(std::int32_t frame = 0, bool readBack = false)
    {
        render->getVideoWorker().requestRenderingFrame(
            Render::RenderTaskType::Preview, frame,
            [this, readBack](std::int32_t, Media::RenderBuffer& frame, Anchor::AnchorList&) {
                if (readBack) {
                    const Media::Direct3DService::Lock lock(*gpu->direct3D->device);
                    frame.texture->readFloat();
                }
                rendered.store(static_cast<int>(frame.width * 10000 + frame.height));
            });
    }

    // Waits until the GPU has carried out everything given to it, as the
    // release of the GPU at exit does.
    void finishGpu() { gpu->direct3D->device->finish(); }

    // Whether a LuaJIT run holds its engine now (the hostile scripts run
    // there): once one does, it holds it for as long as it spins.
    bool scriptRuns()
    {
        auto& engine = static_cast<Plugin::LuaBase&>(*scripts->findScriptPlugin("luaJIT"));
        std::unique_lock lock(engine.runMutex(), std::try_to_lock);
        return !lock.owns_lock();
    }

    // Opens a 64 × 32 project of the objects and asks for its preview
    // frame, whose script has begun when this succeeds.
    testing::AssertionResult openSpinning(const std::string& objects)
    {
        if (!open("hostile.vop2", 64, 32, objects))
            return testing::AssertionFailure() << "the project did not open";
        requestPreview();
        if (!waitFor([&] { return scriptRuns(); }))
            return testing::AssertionFailure() << "the script never ran";
        return testing::AssertionSuccess();
    }

    SettingTest::SettingEnvironment environment;
    SettingTest::FakeMetrics metrics;
    std::unique_ptr<Setting::SettingService> settings;
    std::unique_ptr<TestSupport::GpuServices> gpu;
    std::unique_ptr<Media::Direct2DService> direct2D;
    std::unique_ptr<Media::ImageService> images;
    std::unique_ptr<Plugin::InputService> input;
    std::unique_ptr<Plugin::OutputService> output;
    std::unique_ptr<Plugin::ScriptService> scripts;
    std::unique_ptr<Cache::CacheService> caches;
    std::unique_ptr<Effect::EffectService> effects;
    std::unique_ptr<Undo::UndoService> undo;
    std::unique_ptr<Edit::EditService> edit;
    std::unique_ptr<Render::RenderService> render;
    std::unique_ptr<Main::ProgramEffectHost> host;
    TestSupport::TempFolder folder;
    // Width × 10000 + height of the last frame called back; 0: none.
    std::atomic<int> rendered{0};
};

// Whether a line of that type from function starts with start.
inline bool logged(const TestSupport::LogCapture& log, const System::Log::Type& type, const std::string& function,
                   const std::string& start)
{
    for (const auto& line : log.lines())
        if (line.type == &type && line.function == function && line.message.rfind(start, 0) == 0)
            return true;
    return false;
}

} // namespace ScriptProjectTest
