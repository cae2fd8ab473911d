#include "component/SettingComponent.h"

#include "component/PaneTitle.h"

#include "edit/Object.h"
#include "event/EventService.h"
#include "setting/SettingService.h"

#include <cstdlib>

namespace Component {

namespace {
SettingComponent* currentWindow = nullptr;
}

SettingComponent::SettingComponent()
    : Window::WindowClientRenderTarget(L"オブジェクト設定", "Window.setting",
                                       Window::defaultLayouts[Window::Layout::Setting]),
      binding_(std::make_unique<::System::Config::Binding>(config_, Setting::SettingServiceSystem::getMainIni())),
      settingBinding_(
          std::make_unique<::System::Config::Binding>(settingConfig_, Setting::SettingServiceSystem::getMainIni()))
{
    contextMenu = true;
    currentWindow = this;
}

SettingComponent::~SettingComponent()
{
    if (currentWindow == this)
        currentWindow = nullptr;
}

SettingComponent* SettingComponent::current()
{
    return currentWindow;
}

bool SettingComponent::updateSectionPosition(std::int32_t frame)
{
    if (!shownObject)
        return false;
    std::int32_t nearest = 0;
    std::int64_t best = -1;
    for (std::int32_t k = 0; k <= shownObject->getSectionCount(); ++k) {
        const std::int64_t distance = std::llabs(static_cast<std::int64_t>(shownObject->getSectionPoint(k)) - frame);
        if (best < 0 || distance < best) {
            best = distance;
            nearest = k;
        }
    }
    const bool changed = nearest != shownPoint;
    shownPoint = nearest;
    ++repaintRequests;
    return changed;
}

void SettingComponent::redrawItems()
{
    itemsOutdated = true;
    ++repaintRequests;
}

void SettingComponent::setSectionGauge(std::int32_t frame)
{
    sectionGaugeFrame = frame;
    ++repaintRequests;
}

void SettingComponent::notifySectionListeners(std::int32_t point)
{
    if (Event::EventService* hub = getEventService())
        hub->fire<Event::EventService::SelectSection>(point);
}

void SettingComponent::procPaint()
{
    paintPaneTitle(*this);
}

} // namespace Component
