#include "render/RenderWorkerBase.h"

#include "edit/EditService.h"

namespace Render {

RenderWorkerBase::RenderWorkerBase(const char* threadName) : thread_(threadName)
{
    renderingScenes_.max_load_factor(1.0f);
    renderingScenes_.rehash(8);
}

RenderWorkerBase::SceneHolder RenderWorkerBase::lockCurrentScene(Edit::EditService& edit)
{
    SceneHolder holder;
    holder.lock_ = std::shared_lock<std::shared_mutex>(edit.getEditLock());
    holder.scene_ = edit.getProject().getScene(edit.getCurrentSceneId());
    return holder;
}

} // namespace Render
