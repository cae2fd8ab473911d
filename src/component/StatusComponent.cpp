/*
 * Keeps a set of ready-made variable texts and builds the two footer texts and the caption from
 * them. Data flows one way: project and scene values become texts in variables_, the templates are
 * expanded with those texts, and the result goes to the window service. A scene switch runs the
 * whole path, while cursor moves and edits run only the time part. Because the footer reads the
 * stored texts and not the scene, the texts must be updated before it.
 */
#include "component/StatusComponent.h"

#include "edit/Project.h"
#include "edit/Scene.h"
#include "setting/SettingService.h"
#include "system/FileName.h"
#include "system/Log.h"
#include "system/StringHelper.h"
#include "window/WindowService.h"

#include <fmt/format.h>
#include <fmt/xchar.h>

namespace Component {

namespace {

StatusComponent* currentStatus = nullptr;

// The frame and resolution texts hold at most 15 characters, the times 31.
constexpr std::size_t kShortTextMax = 15;
constexpr std::size_t kTimeTextMax = 31;

std::wstring cutText(std::wstring text, std::size_t limit)
{
    if (text.size() > limit)
        text.resize(limit);
    return text;
}

std::wstring decimalText(double value)
{
    return System::toWideString(Edit::makeDecimalText(value));
}

// Without a setting service or a stored value the template is empty, and so is that side of the
// footer.
std::wstring readTemplate(const char* key)
{
    Setting::SettingService* settings = Setting::SettingService::current();
    if (settings == nullptr)
        return {};
    return settings->format.findValue(key).toStringDefault(L"");
}

} // namespace

// self_ must be set before registerListeners() runs, since the listeners take their weak reference
// from it.
StatusComponent::StatusComponent()
    : window_(Window::WindowService::current()),
      leftTemplate_(readTemplate("FooterLeft")),
      rightTemplate_(readTemplate("FooterRight")),
      self_(std::make_shared<StatusComponent*>(this))
{
    registerListeners();
    currentStatus = this;
}

StatusComponent::~StatusComponent()
{
    *self_ = nullptr;
    // A component made later has already put itself here, so destroying an older one must leave
    // that pointer alone.
    if (currentStatus == this)
        currentStatus = nullptr;
}

StatusComponent* StatusComponent::current()
{
    return currentStatus;
}

void StatusComponent::setTemplates(std::wstring left, std::wstring right)
{
    leftTemplate_ = std::move(left);
    rightTemplate_ = std::move(right);
}

void StatusComponent::registerListeners()
{
    Event::EventService* hub = getEventService();
    if (hub == nullptr)
        return;
    // Held weakly, so a notification that arrives after destruction finds nothing and returns.
    // Capturing this directly would leave a dangling pointer in the hub.
    std::weak_ptr<StatusComponent*> weak = self_;
    auto component = [weak]() -> StatusComponent* {
        const std::shared_ptr<StatusComponent*> held = weak.lock();
        return held ? *held : nullptr;
    };
    hub->add<Event::EventService::CurrentScene>([component](std::int32_t) {
        if (StatusComponent* self = component())
            self->refresh();
    });
    hub->add<Event::EventService::CursorFrame>([component](std::int32_t frame) {
        if (StatusComponent* self = component())
            self->onFrame(frame);
    });
    // This event carries an object and no frame, so the scene's own cursor is passed; in effect
    // only a changed last frame gets through onFrame().
    hub->add<Event::EventService::ObjectsChanged>([component](const std::shared_ptr<Edit::Object>&) {
        if (StatusComponent* self = component())
            if (Edit::EditService* edit = self->getEditService())
                self->onFrame(edit->getCurrentScene()->cursorFrame);
    });
}

void StatusComponent::refresh()
{
    updateSceneTexts();
    updateTimeTexts();
    updateFooter();
    updateTitle();
}

void StatusComponent::onFrame(std::int32_t frame)
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    // The last frame is compared too, because an edit can lengthen or shorten the scene while the
    // cursor stays put.
    const std::int32_t endFrame = edit->getCurrentScene()->getLastEndFrame();
    if (frame == lastCursorFrame_ && endFrame == lastEndFrame_)
        return;
    // The argument serves only the comparison above; the texts are made from the scene's
    // cursorFrame.
    updateTimeTexts();
    updateFooter();
}

std::wstring StatusComponent::getProjectFileName() const
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return {};
    std::wstring path = edit->getProject().path;
    // Expanded before the split, so that slashes brought in by a variable count as separators too.
    System::FileName::expandVariable(path);
    const std::size_t slash = path.rfind(L'/');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

void StatusComponent::updateSceneTexts()
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    // The name without its last extension: "song.mix.vop2" gives "song.mix".
    std::wstring name = getProjectFileName();
    if (const std::size_t dot = name.rfind(L'.'); dot != std::wstring::npos)
        name.resize(dot);
    variables_.projectName = std::move(name);

    const Edit::Scene& scene = *edit->getCurrentScene();
    variables_.sceneName = scene.getName();
    // A 1920 by 1080 scene gives "1920x1080", 9 characters and well under the limit.
    variables_.resolution =
        cutText(fmt::format(L"{}x{}", scene.getFrameWidth(), scene.getFrameHeight()), kShortTextMax);
    variables_.frameRate = cutText(
        decimalText(Edit::getFrameRateValue(scene.getVideoRate(), scene.getVideoScale())) + L"fps", kShortTextMax);
    // The divisor is a double to keep the fraction: 44100 gives 44.1, where integer division would
    // give 44.
    variables_.samplingRate = cutText(decimalText(scene.audioRate / 1000.0) + L"khz", kShortTextMax);
}

void StatusComponent::updateTimeTexts()
{
    Edit::EditService* edit = getEditService();
    if (edit == nullptr)
        return;
    const Edit::Scene& scene = *edit->getCurrentScene();
    // Remembered here and not in onFrame(), so that a full refresh also updates the pair and a
    // following notification with the same values is skipped.
    lastCursorFrame_ = scene.cursorFrame;
    lastEndFrame_ = scene.getLastEndFrame();
    // Seconds in double precision; a scene's rate is never 0.
    const double secondsPerFrame = static_cast<double>(scene.getVideoScale()) / scene.getVideoRate();
    // With rate 30 and scale 1, frame 45 is 45 * (1 / 30) = 1.5 seconds.
    variables_.currentTime = cutText(System::formatTimeCode(lastCursorFrame_ * secondsPerFrame), kTimeTextMax);
    variables_.totalTime = cutText(System::formatTimeCode(lastEndFrame_ * secondsPerFrame), kTimeTextMax);
    // Frames count from 0 but show from 1. Widening to 64 bits first keeps the + 1 from
    // overflowing at the largest 32-bit frame.
    variables_.currentFrame = cutText(std::to_wstring(std::int64_t{lastCursorFrame_} + 1), kShortTextMax);
    variables_.totalFrame = cutText(std::to_wstring(std::int64_t{lastEndFrame_} + 1), kShortTextMax);
}

// Names must match exactly, including case. The texts returned are those of the last update, which
// may be empty before the first refresh.
std::wstring StatusComponent::expandStatusVariable(const std::wstring& name) const
{
    if (name == L"ProjectName")
        return variables_.projectName;
    if (name == L"SceneName")
        return variables_.sceneName;
    if (name == L"CurrentTime")
        return variables_.currentTime;
    if (name == L"TotalTime")
        return variables_.totalTime;
    if (name == L"CurrentFrame")
        return variables_.currentFrame;
    if (name == L"TotalFrame")
        return variables_.totalFrame;
    if (name == L"Resolution")
        return variables_.resolution;
    if (name == L"FrameRate")
        return variables_.frameRate;
    if (name == L"SamplingRate")
        return variables_.samplingRate;
    System::Log::warnW("Component::StatusComponent::expandStatusVariable", L"invalid footer text variable. {%ls}",
                       name.c_str());
    return {};
}

std::wstring StatusComponent::expand(const std::wstring& text) const
{
    std::wstring result = text;
    // Works on a copy, because the templates must keep their braces for the next update.
    System::expandBraceVariables(result, [this](const std::wstring& name) { return expandStatusVariable(name); });
    return result;
}

void StatusComponent::updateFooter()
{
    // Both texts are stored even without a window, so the getters still give the current footer.
    leftText_ = expand(leftTemplate_);
    rightText_ = expand(rightTemplate_);
    if (window_ != nullptr)
        window_->setTitle(leftText_.c_str(), rightText_.c_str());
}

// Called from refresh() only, so cursor moves and edits leave the caption as it is.
void StatusComponent::updateTitle()
{
    const std::wstring name = getProjectFileName();
    if (window_ != nullptr)
        window_->setWindowTitle(name.empty() ? Window::WindowService::kDefaultTitle : name);
}

} // namespace Component
