#include "component/RetiredListItems.h"

#include "control/ListItemControl.h"
#include "platform/MainDispatcher.h"

#include <algorithm>

namespace Component {

RetiredListItems::RetiredListItems() = default;

RetiredListItems::~RetiredListItems() = default;

std::size_t RetiredListItems::size() const
{
    std::size_t count = 0;
    for (const std::shared_ptr<Entries>& batch : batches_)
        count += batch->size();
    return count;
}

void RetiredListItems::retire(Control::ListItemControl& list)
{
    batches_.erase(std::remove_if(batches_.begin(), batches_.end(),
                                  [](const std::shared_ptr<Entries>& batch) { return batch->empty(); }),
                   batches_.end());
    if (list.items.empty())
        return;

    // The entries' controls, and every control placed inside one of them:
    // the area lists parents before their children, so one pass finds all.
    Window::ControlArea& area = list.itemsArea;
    std::vector<Window::WindowControl*> leaving;
    for (const std::unique_ptr<Control::ListItemBase>& entry : list.items)
        if (entry->control != nullptr)
            leaving.push_back(entry->control);
    for (Window::WindowControl* control : area.controls) {
        const bool inside = std::any_of(leaving.begin(), leaving.end(), [control](Window::WindowControl* parent) {
            return control != parent && control->origin == &parent->unclippedRect;
        });
        if (inside)
            leaving.push_back(control);
    }
    for (Window::WindowControl* control : leaving) {
        control->leaveTargetList();
        control->visible = false;
        area.controls.erase(std::remove(area.controls.begin(), area.controls.end(), control), area.controls.end());
    }

    auto batch = std::make_shared<Entries>(std::move(list.items));
    list.items.clear();
    batches_.push_back(batch);
    // Without a main loop (tools, tests without an application object) the
    // batch waits for the holder's end.
    Platform::MainDispatcher::post([weak = std::weak_ptr<Entries>(batch)] {
        if (const std::shared_ptr<Entries> entries = weak.lock())
            entries->clear();
    });
}

} // namespace Component
