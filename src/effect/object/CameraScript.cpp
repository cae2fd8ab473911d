/*
 * Runs a script once against the camera of the open scope and takes back its camera changes if the
 * run throws. prepareVideo reads the script text from commonResource, which is why create calls
 * shareResource before handing out a new instance.
 */
#include "effect/object/CameraScript.h"

#include "effect/object/CameraControl.h"
#include "plugin/script/ScriptPlugin.h"
#include "render/RenderObject.h"
#include "system/Log.h"

#include <exception>
#include <stdexcept>

namespace Effect {

CameraScript::CameraScript(const wchar_t* name) : ScriptEffectDropFile(name, EffectType::Filter, EffectMedia::Camera)
{
    category = kCategory;
}

CameraScript::~CameraScript() = default;

std::shared_ptr<EffectBase> CameraScript::create()
{
    auto made = std::make_shared<CameraScript>(name);
    made->shareResource(*this);
    return made;
}

void CameraScript::prepareVideo(Render::RenderObject& object)
{
    // A failed run leaves the camera as it was before the run, even when the
    // script wrote to it before it failed.
    CameraControl* camera = nullptr;
    CameraView before;
    try {
        camera = &CameraControl::scopeCameraControl(object);
        before = camera->currentCamera;
    } catch (const std::runtime_error&) {
        // The script still runs when the lookup throws; null only records that there is no camera
        // to restore.
        camera = nullptr;
    }
    try {
        // Lives inside the try block, so a throw destroys the instance before the handler restores
        // the camera.
        std::unique_ptr<Plugin::ScriptPluginInstance> instance = makeRunInstance(&object);
        instance->executeEffect(commonResource->text);
    } catch (const std::exception& error) {
        if (camera)
            camera->currentCamera = before;
        System::Log::warn("Effect::CameraScript::preInputVideo", "script exception: %s", error.what());
    }
}

} // namespace Effect
