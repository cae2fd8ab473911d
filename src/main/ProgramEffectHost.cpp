/*
 * Answers requests from effect code by forwarding them to the message boxes, setting windows,
 * player, render service and input service. The windows and the two services are looked up through
 * their current() on each call and null-checked, so a request made while one is absent does
 * nothing or gives an empty result. The player is different: its pointer is fixed at construction,
 * so the player must outlive this object or at least its last stopPlayer call.
 */
#include "main/ProgramEffectHost.h"

#include "component/EffectColorSettingComponent.h"
#include "component/EffectTextSettingComponent.h"
#include "component/EffectTimeSettingComponent.h"
#include "component/SettingComponent.h"
#include "dialog/ErrorDialog.h"
#include "edit/UpdateSection.h"
#include "plugin/io/InputFile.h"
#include "plugin/io/InputService.h"
#include "render/MoviePlayer.h"
#include "render/RenderService.h"
#include "system/Exception.h"

namespace Main {

ProgramEffectHost::ProgramEffectHost(Render::MoviePlayer* player) : player_(player)
{
    install(this);
}

ProgramEffectHost::~ProgramEffectHost()
{
    // If another host has been installed since, it stays in place; clearing unconditionally would
    // remove that one instead.
    if (current() == this)
        install(nullptr);
}

void ProgramEffectHost::showError(const std::wstring& text)
{
    // The text is an argument, never the format: a percent sign in a file
    // name stays as it is (the box translates the formatted text).
    Dialog::showError(L"%ls", text.c_str());
}

bool ProgramEffectHost::showConfirm(const std::wstring& text)
{
    return Dialog::showConfirm(text);
}

void ProgramEffectHost::refreshSettingWindow(const Edit::UpdateSection& scope)
{
    // Runs whatever the flags say, while the three windows below each wait for their own flag.
    // With only updateColorSetting set, this window and the colour one are called, and the time
    // and text ones are not.
    if (Component::SettingComponent* window = Component::SettingComponent::current())
        window->refresh(scope);
    if (scope.updateTimeSetting) {
        if (Component::EffectTimeSettingComponent* timeWindow = Component::EffectTimeSettingComponent::current())
            timeWindow->refreshTarget(scope.object);
    }
    if (scope.updateColorSetting) {
        if (Component::EffectColorSettingComponent* colour = Component::EffectColorSettingComponent::current())
            colour->updateColor();
    }
    if (scope.updateTextSetting) {
        if (Component::EffectTextSettingComponent* text = Component::EffectTextSettingComponent::current())
            text->refreshText();
    }
}

void ProgramEffectHost::stopPlayer(bool returnToStart)
{
    if (player_ != nullptr)
        player_->stop(returnToStart);
}

void ProgramEffectHost::pauseCachePreload() {}

void ProgramEffectHost::beginAbandonFrames(Render::AbandonKinds kinds)
{
    if (Render::RenderService* render = Render::RenderService::current())
        render->beginAbandonFrames(kinds);
}

void ProgramEffectHost::endAbandonFrames(Render::AbandonKinds kinds)
{
    if (Render::RenderService* render = Render::RenderService::current())
        render->endAbandonFrames(kinds);
}

double ProgramEffectHost::executeMovement(const std::string&, const std::string&)
{
    throw System::makeException("Main::ProgramEffectHost::executeMovement", "not implement.", nullptr);
}

std::optional<Effect::MediaFileInfo> ProgramEffectHost::getMediaFile(const std::wstring& path)
{
    Plugin::InputService* input = Plugin::InputService::current();
    if (input == nullptr)
        return std::nullopt;
    // The shared pointer keeps the file alive while its fields are copied below; the result holds
    // plain values and no reference to it.
    const std::shared_ptr<Plugin::InputFile> file = input->getMediaFile(path);
    if (!file)
        return std::nullopt;
    Effect::MediaFileInfo info;
    info.hasVideo = file->hasVideo();
    info.hasAudio = file->hasAudio();
    info.width = file->width;
    info.height = file->height;
    info.rate = file->rate;
    info.scale = file->scale;
    info.audioRate = static_cast<std::int32_t>(file->sampleRate);
    // Without video the count is forced to 0, whatever frameCount holds: an audio-only file whose
    // frameCount is 500 still reports 0.
    info.videoFrameCount = file->hasVideo() ? file->frameCount : 0;
    return info;
}

} // namespace Main
