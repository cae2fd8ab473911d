#pragma once

// The object list "オブジェクトリスト" (section "Window.object.list"): one row
// per layer, from the top, for the object of the current scene under the
// cursor frame, filtered by the five options of its section:
//
//   "DisplayVideoObject"    first effect with a picture (media 1 or 3)
//   "DisplayAudioObject"    first effect of any other media kind
//   "DisplayControlObject"  control objects (kind type 4)
//   "DisplayFilterObject"   filter objects (kind type 3)
//   "DisplayMediaObject"    media objects (kind type 1)
//
// An object is listed when both its kind-type option and its media option
// are on; other kind types never are. The list follows the cursor, the scene
// and every edit (hub lists 0, 5, 9: rebuild; 11 and 3: repaint). A rebuild
// keeps the rows while their number stays and rebinds them; otherwise the
// rows are replaced, the old ones retired (RetiredListItems), since the
// rebuild may run inside one of their handlers.
//
// Below a title header, a ListItemControl holds the rows (ObjectButtonControl).
// One exists at a time (start-up makes it); current() reaches it. Main
// thread only.

#include "component/ObjectButtonControl.h"
#include "component/RetiredListItems.h"
#include "control/ListItemControl.h"
#include "control/TitleHeaderControl.h"
#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "system/Config.h"
#include "window/ControlArea.h"
#include "window/WindowClientRenderTarget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace Window {
class PopupMenu;
}

namespace Component {

class ObjectListComponent : public Window::WindowClientRenderTarget,
                            public Edit::EditInstance,
                            public Event::EventInstance {
public:
    // The five filter options (non-zero: shown).
    struct Options {
        std::int32_t displayVideoObject = 1;
        std::int32_t displayAudioObject = 1;
        std::int32_t displayControlObject = 1;
        std::int32_t displayFilterObject = 1;
        std::int32_t displayMediaObject = 1;
    };

    // Reads "ListItemHeight" (required: a missing key throws the
    // configuration error), the options, builds the title header and the
    // list and registers the hub listeners.
    ObjectListComponent();
    // The options are written back to the main ini.
    ~ObjectListComponent() override;
    ObjectListComponent(const ObjectListComponent&) = delete;
    ObjectListComponent& operator=(const ObjectListComponent&) = delete;

    // The pane that exists now, or null.
    static ObjectListComponent* current();

    // Whether the options admit an object whose first effect is effect.
    bool isListed(const Edit::Object& object) const;
    // The current scene's listed objects under the cursor, top layer first.
    std::vector<std::shared_ptr<Edit::Object>> collectObjects() const;
    // Collects, then reuses or replaces the rows, lays them out and repaints
    // the list.
    void rebuild();

    void procPaint() override;
    void procMove() override;
    // With an empty selection "貼り付け", else the edit items of the
    // selection; then a separator and createMenu's items. Opened at the
    // cursor; the rows open it too.
    void procContextMenu(std::int32_t x, std::int32_t y) override;
    // The options sub-menu "オプション", then the standard pane items.
    void createMenu(Window::PopupMenu& menu) override;
    // Paints the list (its rows) in one pass.
    void paintList();

    Options& getOptions() { return options_; }
    std::int32_t getItemHeight() const { return itemHeight_; }
    const std::vector<std::shared_ptr<Edit::Object>>& getObjects() const { return objects_; }
    // The rows in list order.
    std::vector<ObjectButtonControl*> getRows() const;

private:
    void registerListeners();

    std::int32_t itemHeight_;
    Options options_;
    System::Config config_{"Window.object.list"};
    System::Config::Int displayVideoObjectParameter_{config_, "DisplayVideoObject", &options_.displayVideoObject, 1};
    System::Config::Int displayAudioObjectParameter_{config_, "DisplayAudioObject", &options_.displayAudioObject, 1};
    System::Config::Int displayControlObjectParameter_{config_, "DisplayControlObject", &options_.displayControlObject,
                                                       1};
    System::Config::Int displayFilterObjectParameter_{config_, "DisplayFilterObject", &options_.displayFilterObject, 1};
    System::Config::Int displayMediaObjectParameter_{config_, "DisplayMediaObject", &options_.displayMediaObject, 1};
    std::unique_ptr<System::Config::Binding> binding_;
    std::vector<std::shared_ptr<Edit::Object>> objects_;
    std::shared_ptr<ObjectListComponent*> self_;

public:
    Window::ControlArea controlArea{&rect, &rect};
    Control::TitleHeaderControl titleHeader;
    Control::ListItemControl list;
    // Declared after the list: the retired rows go first.
    RetiredListItems retired;
};

} // namespace Component
