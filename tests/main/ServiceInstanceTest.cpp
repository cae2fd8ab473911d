// The instance mix-ins through which classes reach the services: a class
// derived from one holds the service that exists when it is made; the mix-in
// neither makes a service nor counts one, so start-up's holders alone decide
// when a service goes. And the classes start-up makes hold the services made
// before them.
#include "main/ServiceHolder.h"

#include "cache/CacheInstance.h"
#include "component/EffectColorSettingComponent.h"
#include "component/PreviewEditComponent.h"
#include "edit/EditInstance.h"
#include "event/EventInstance.h"
#include "media/Direct2DInstance.h"
#include "menu/DisplayMenu.h"
#include "render/RenderInstance.h"
#include "setting/SettingService.h"
#include "undo/UndoInstance.h"
#include "window/WindowService.h"

#include "event/MainLoopSupport.h"
#include "setting/SettingTestEnvironment.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <optional>
#include <type_traits>

namespace {

// One row per mix-in: the mix-in, its service, and a class derived from it
// that shows what it holds.
struct EditRow {
    using Service = Edit::EditService;
    struct Probe : Edit::EditInstance {
        Service* held() const { return getEditService(); }
    };
};
struct UndoRow {
    using Service = Undo::UndoService;
    struct Probe : Undo::UndoInstance {
        Service* held() const { return getUndoService(); }
    };
};
struct CacheRow {
    using Service = Cache::CacheService;
    struct Probe : Cache::CacheInstance {
        Service* held() const { return getCacheService(); }
    };
};
struct RenderRow {
    using Service = Render::RenderService;
    struct Probe : Render::RenderInstance {
        Service* held() const { return getRenderService(); }
    };
};
struct Direct2DRow {
    using Service = Media::Direct2DService;
    struct Probe : Media::Direct2DInstance {
        Service* held() const { return getDirect2DService(); }
    };
};
struct EventRow {
    using Service = Event::EventService;
    struct Probe : Event::EventInstance {
        Service* held() const { return getEventService(); }
    };
};

template <typename Row>
class ServiceInstance : public ::testing::Test {
protected:
    using Service = typename Row::Service;
    using Probe = typename Row::Probe;
    using Holder = Main::ServiceHolder<Service>;

    Main::StartUp::Hooks hooks;
};

using Rows = ::testing::Types<EditRow, UndoRow, CacheRow, RenderRow, Direct2DRow, EventRow>;
TYPED_TEST_SUITE(ServiceInstance, Rows);

TYPED_TEST(ServiceInstance, HoldsTheServiceThatExistsWithoutCountingIt)
{
    using Service = typename TestFixture::Service;
    using Probe = typename TestFixture::Probe;
    using Holder = typename TestFixture::Holder;

    std::optional<Probe> outliving;
    {
        Holder holder(this->hooks, "service");
        ASSERT_EQ(Service::current(), Holder::get());
        {
            const Probe probe;
            EXPECT_EQ(probe.held(), Holder::get());
            outliving.emplace();
            EXPECT_EQ(outliving->held(), Holder::get());
            EXPECT_EQ(Holder::getCount(), 1);
        }
        // The probe going releases nothing.
        EXPECT_EQ(Service::current(), Holder::get());
        EXPECT_EQ(Holder::getCount(), 1);
    }
    // The last holder releases the service, though a probe still exists.
    EXPECT_EQ(Holder::get(), nullptr);
    EXPECT_EQ(Service::current(), nullptr);
}

TYPED_TEST(ServiceInstance, WithoutTheServiceHoldsNullAndMakesNone)
{
    using Service = typename TestFixture::Service;
    using Probe = typename TestFixture::Probe;
    using Holder = typename TestFixture::Holder;

    const Probe early;
    EXPECT_EQ(early.held(), nullptr);
    EXPECT_EQ(Service::current(), nullptr);
    EXPECT_EQ(Holder::getCount(), 0);

    // The pointer is read when the object is made: a service made later is
    // not seen by it.
    Holder holder(this->hooks, "service");
    EXPECT_EQ(early.held(), nullptr);
    EXPECT_EQ(Probe().held(), Holder::get());
}

// The services in start-up order, each behind its holder, and the classes
// made after them (on the test process's application object).
TEST(ServiceInstanceCallers, HoldTheServicesMadeBeforeThem)
{
    TestSupport::LogCapture log;
    Main::StartUp::Hooks hooks;
    // The window paints itself in the style's colours as it opens.
    SettingTest::SettingEnvironment environment;
    Main::ServiceHolder<Setting::SettingService> setting(hooks, "Setting::SettingService");
    Main::ServiceHolder<Media::Direct2DService> direct2D(hooks, "Media::Direct2DService");
    Main::ServiceHolder<Event::EventService> hub(hooks, "Event::EventService");

    Window::WindowService window;
    EXPECT_EQ(window.getDirect2DService(), direct2D.get());
    EXPECT_EQ(window.getEventService(), hub.get());

    Main::ServiceHolder<Undo::UndoService> undo(hooks, "Undo::UndoService");
    Main::ServiceHolder<Edit::EditService> edit(hooks, "Edit::EditService");
    EXPECT_EQ(edit->getEventService(), hub.get());
    EXPECT_EQ(edit->getUndoService(), undo.get());

    Main::ServiceHolder<Render::RenderService> render(hooks, "Render::RenderService");
    Window::WindowMenuManager::TopMenu& display = window.getTopMenu(Window::WindowMenuManager::DisplayMenu);
    const Menu::DisplayMenu menu(&display);
    EXPECT_EQ(menu.getEditService(), edit.get());
    EXPECT_EQ(menu.getRenderService(), render.get());
    EXPECT_EQ(menu.getMenu(), &display);
    EXPECT_STREQ(menu.getTitle(), L"表示");

    // The panes reach their services through the same bases.
    static_assert(std::is_base_of_v<Edit::EditInstance, Component::PreviewEditComponent> &&
                  std::is_base_of_v<Event::EventInstance, Component::PreviewEditComponent> &&
                  std::is_base_of_v<Render::RenderInstance, Component::PreviewEditComponent>);
    static_assert(std::is_base_of_v<Edit::EditInstance, Component::EffectColorSettingComponent> &&
                  std::is_base_of_v<Event::EventInstance, Component::EffectColorSettingComponent> &&
                  std::is_base_of_v<Undo::UndoInstance, Component::EffectColorSettingComponent>);
}

} // namespace
