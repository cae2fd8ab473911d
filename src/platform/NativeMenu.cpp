/*
 * Builds popups and menu bars from Qt widgets behind opaque handles. A handle counts only while
 * its widget is in the set of live menus; items are the widget's actions, reached by position or
 * by the command id kept in the action's data, which is searched through submenus too. A choice in
 * a bar travels from the action up the parent chain to that bar's listener, while track returns a
 * popup's choice to its caller. The tables and hooks are statics without a lock, so all use
 * belongs on the GUI thread, where Qt's widgets live.
 */
#include "platform/NativeMenu.h"

#include "platform/MainDispatcher.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

#include <exception>
#include <unordered_map>
#include <unordered_set>

namespace Platform {

namespace {

// A handle is the menu's widget (a QMenu, or the QMenuBar of a bar); the set
// holds the widgets alive, so a handle of a destroyed menu is refused.
std::unordered_set<QWidget*>& liveMenus()
{
    static std::unordered_set<QWidget*> menus;
    return menus;
}

// Keyed by the bar's widget. An entry goes away with its bar, through the handler that remember
// connects.
std::unordered_map<QWidget*, NativeMenu::CommandListener>& commandListeners()
{
    static std::unordered_map<QWidget*, NativeMenu::CommandListener> listeners;
    return listeners;
}

// When set, it answers track in place of a real popup.
NativeMenu::Chooser& chooser()
{
    static NativeMenu::Chooser function;
    return function;
}

NativeMenu::OpenListener& openListener()
{
    static NativeMenu::OpenListener function;
    return function;
}

MenuHandle toHandle(QWidget* widget)
{
    return reinterpret_cast<MenuHandle>(widget);
}

// The pointer is only compared with the set until it is found there, so the handle of a destroyed
// menu is never dereferenced.
QWidget* toWidget(MenuHandle menu)
{
    auto* widget = reinterpret_cast<QWidget*>(menu);
    return widget != nullptr && liveMenus().count(widget) != 0 ? widget : nullptr;
}

void remember(QWidget* widget)
{
    liveMenus().insert(widget);
    // The signal comes from the QObject destructor, when the widget is no longer a menu, so the
    // pointer serves only as a key here. It also fires for submenus deleted by their parent, which
    // no call to destroy names.
    QObject::connect(widget, &QObject::destroyed, [widget] {
        liveMenus().erase(widget);
        commandListeners().erase(widget);
    });
}

// Runs from Qt's loop: nothing may leave.
void notifyOpen(QWidget* widget)
{
    // Works on a copy, so a listener that calls setOpenListener does not destroy the function it
    // is running in.
    const NativeMenu::OpenListener listener = openListener();
    if (!listener)
        return;
    MainDispatcher::guarded([&] { listener(toHandle(widget)); });
}

QMenu* subMenuOf(const QAction* action)
{
    return action->menu<QMenu*>();
}

// Searches depth first in display order, so with duplicate ids the first item wins. An item that
// opens a submenu is never a match itself, only what lies below it. The check for valid data
// matters for id 0, because toUInt also gives 0 for data never set.
QAction* findById(QWidget* widget, std::uint32_t id)
{
    for (QAction* action : widget->actions()) {
        if (QMenu* sub = subMenuOf(action)) {
            if (QAction* found = findById(sub, id))
                return found;
        } else if (!action->isSeparator() && action->data().isValid() && action->data().toUInt() == id) {
            return action;
        }
    }
    return nullptr;
}

QAction* actionAt(QWidget* widget, int position)
{
    const QList<QAction*> actions = widget->actions();
    return position >= 0 && position < actions.size() ? actions[position] : nullptr;
}

// The bar a menu's action belongs to, by the parents of the widgets.
QWidget* barOf(QAction* action)
{
    // The chain runs from an item to its menu, then through the parents set by appendPopup, up to
    // the bar. A popup that was never attached to a bar ends in null, so runCommand ignores its
    // items and their choice is reported by track alone.
    for (QObject* parent = action->parent(); parent != nullptr; parent = parent->parent()) {
        if (auto* widget = qobject_cast<QMenuBar*>(parent))
            return widget;
    }
    return nullptr;
}

void runCommand(QAction* action)
{
    QWidget* bar = barOf(action);
    if (bar == nullptr)
        return;
    const auto found = commandListeners().find(bar);
    if (found == commandListeners().end() || !found->second)
        return;
    // A copy again, because the listener may replace or remove itself in the table while it runs.
    const NativeMenu::CommandListener listener = found->second;
    // Runs from Qt's loop: nothing may leave.
    MainDispatcher::guarded([&] { listener(action->data().toUInt()); });
}

QString toQString(const std::wstring& text)
{
    return QString::fromStdWString(text);
}

} // namespace

// The new menu has no parent: the caller owns it until appendPopup hands it to another menu, or
// frees it with destroy. Submenus are made here too, so each one announces its own opening.
MenuHandle NativeMenu::createPopup()
{
    auto* menu = new QMenu;
    remember(menu);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] { notifyOpen(menu); });
    return toHandle(menu);
}

MenuHandle NativeMenu::createBar()
{
    auto* bar = new QMenuBar;
    // Inside the window on every desktop, never a global menu.
    bar->setNativeMenuBar(false);
    remember(bar);
    return toHandle(bar);
}

bool NativeMenu::destroy(MenuHandle menu)
{
    QWidget* widget = toWidget(menu);
    if (widget == nullptr)
        return false;
    // Deletes attached submenus along with the menu; the handler from remember then drops their
    // handles as well, and later calls with them are refused.
    delete widget;
    return true;
}

bool NativeMenu::isMenu(MenuHandle menu)
{
    return toWidget(menu) != nullptr;
}

void NativeMenu::redraw(MenuHandle menu)
{
    if (QWidget* widget = toWidget(menu))
        widget->update();
}

int NativeMenu::count(MenuHandle menu)
{
    QWidget* widget = toWidget(menu);
    return widget != nullptr ? static_cast<int>(widget->actions().size()) : -1;
}

bool NativeMenu::appendString(MenuHandle menu, const std::wstring& text, std::uint32_t id)
{
    QWidget* widget = toWidget(menu);
    if (widget == nullptr)
        return false;
    // The parent must be the menu itself: barOf climbs from it, setRadio finds the group's owner
    // by it, and it frees the action with the menu.
    auto* action = new QAction(toQString(text), widget);
    action->setData(static_cast<uint>(id));
    QObject::connect(action, &QAction::triggered, action, [action] { runCommand(action); });
    widget->addAction(action);
    return true;
}

bool NativeMenu::appendSeparator(MenuHandle menu)
{
    QWidget* widget = toWidget(menu);
    if (widget == nullptr)
        return false;
    // Carries no data, so no id lookup ever returns a separator.
    auto* action = new QAction(widget);
    action->setSeparator(true);
    widget->addAction(action);
    return true;
}

bool NativeMenu::appendPopup(MenuHandle menu, MenuHandle subMenu, const std::wstring& text)
{
    QWidget* widget = toWidget(menu);
    // The cast refuses a bar as a submenu, leaving null just as a dead handle does.
    auto* sub = qobject_cast<QMenu*>(toWidget(subMenu));
    if (widget == nullptr || sub == nullptr || sub == widget)
        return false;
    // A parent keeps the popup a popup and destroys it with the menu.
    sub->setParent(widget, sub->windowFlags());
    sub->setTitle(toQString(text));
    widget->addAction(sub->menuAction());
    return true;
}

bool NativeMenu::deleteAt(MenuHandle menu, int position)
{
    QWidget* widget = toWidget(menu);
    if (widget == nullptr)
        return false;
    QAction* action = actionAt(widget, position);
    if (action == nullptr)
        return false;
    widget->removeAction(action);
    // Which of the two to delete depends on ownership: an action that opens a submenu belongs to
    // that submenu, whereas a plain one belongs to the menu. The submenu's handle is dead
    // afterwards.
    if (QMenu* sub = subMenuOf(action))
        delete sub; // takes its own menu action along
    else
        delete action;
    return true;
}

bool NativeMenu::getItem(MenuHandle menu, int position, ItemInfo& info)
{
    QWidget* widget = toWidget(menu);
    if (widget == nullptr)
        return false;
    const QAction* action = actionAt(widget, position);
    if (action == nullptr)
        return false;
    // Reset only once the item is known to exist: on failure the caller's record stays as it was,
    // and on success nothing old remains in it.
    info = ItemInfo{};
    info.separator = action->isSeparator();
    if (!info.separator)
        info.text = action->text().toStdWString();
    QMenu* sub = subMenuOf(action);
    info.subMenu = sub != nullptr ? toHandle(sub) : nullptr;
    // Items that open a submenu and separators report id 0.
    info.id = sub == nullptr && action->data().isValid() ? action->data().toUInt() : 0;
    info.enabled = action->isEnabled();
    info.checked = action->isChecked();
    info.radio = action->actionGroup() != nullptr;
    return true;
}

std::vector<NativeMenu::ItemInfo> NativeMenu::items(MenuHandle menu)
{
    std::vector<ItemInfo> list;
    // A refused handle gives -1, so the loop does not run and the list is empty.
    const int total = count(menu);
    for (int position = 0; position < total; ++position) {
        ItemInfo info;
        if (getItem(menu, position, info))
            list.push_back(std::move(info));
    }
    return list;
}

bool NativeMenu::getText(MenuHandle menu, std::uint32_t id, std::wstring& text)
{
    QWidget* widget = toWidget(menu);
    // The id may lie in a submenu at any depth. When nothing matches, the caller's text is left
    // unchanged.
    QAction* action = widget != nullptr ? findById(widget, id) : nullptr;
    if (action == nullptr)
        return false;
    text = action->text().toStdWString();
    return true;
}

bool NativeMenu::setText(MenuHandle menu, std::uint32_t id, const std::wstring& text)
{
    QWidget* widget = toWidget(menu);
    QAction* action = widget != nullptr ? findById(widget, id) : nullptr;
    if (action == nullptr)
        return false;
    action->setText(toQString(text));
    return true;
}

bool NativeMenu::enable(MenuHandle menu, std::uint32_t id, bool enabled)
{
    QWidget* widget = toWidget(menu);
    QAction* action = widget != nullptr ? findById(widget, id) : nullptr;
    if (action == nullptr)
        return false;
    action->setEnabled(enabled);
    return true;
}

bool NativeMenu::check(MenuHandle menu, std::uint32_t id, bool checked)
{
    QWidget* widget = toWidget(menu);
    QAction* action = widget != nullptr ? findById(widget, id) : nullptr;
    if (action == nullptr)
        return false;
    // An unchecked plain item shows no empty box; a radio item stays
    // checkable so its group draws the round mark.
    action->setCheckable(checked || action->actionGroup() != nullptr);
    // Has to follow setCheckable, since a mark shows only on a checkable action. For a radio item,
    // checking it also clears the member of its group that was checked before.
    action->setChecked(checked);
    return true;
}

namespace {

// One group per menu holding the item; optional, so the state set by the
// program (every item unchecked included) stands.
void joinRadioGroup(QWidget* owner, QAction* action)
{
    if (action->actionGroup() != nullptr)
        return;
    // Submenus are children of this widget and may hold groups of their own; a deeper search could
    // return one of those and tie the items of two menus together.
    auto* group = owner->findChild<QActionGroup*>(QString(), Qt::FindDirectChildrenOnly);
    if (group == nullptr) {
        // Owned by the menu, so later items find the same group and it is freed with the menu.
        group = new QActionGroup(owner);
        group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    }
    // Read before the action changes and put back once it has joined, so joining does not alter
    // its own mark. Putting back a checked state makes the group clear any other checked member.
    const bool checked = action->isChecked();
    action->setCheckable(true);
    group->addAction(action);
    action->setChecked(checked);
}

} // namespace

bool NativeMenu::setRadio(MenuHandle menu, std::uint32_t id)
{
    QWidget* widget = toWidget(menu);
    QAction* action = widget != nullptr ? findById(widget, id) : nullptr;
    if (action == nullptr)
        return false;
    // The id may have been found in a submenu, so the group belongs to the menu that holds the
    // item and not to the one passed in.
    auto* owner = qobject_cast<QWidget*>(action->parent());
    if (owner == nullptr)
        return false;
    joinRadioGroup(owner, action);
    return true;
}

bool NativeMenu::checkRadioAt(MenuHandle menu, int position, bool checked)
{
    QWidget* widget = toWidget(menu);
    QAction* action = widget != nullptr ? actionAt(widget, position) : nullptr;
    if (action == nullptr || action->isSeparator())
        return false;
    // A popup item's action belongs to its submenu: the group is the menu's
    // that shows it.
    joinRadioGroup(widget, action);
    // With false the whole group may end up unchecked, which the optional exclusion policy
    // permits.
    action->setChecked(checked);
    return true;
}

bool NativeMenu::setTextAt(MenuHandle menu, int position, const std::wstring& text)
{
    QWidget* widget = toWidget(menu);
    QAction* action = widget != nullptr ? actionAt(widget, position) : nullptr;
    if (action == nullptr)
        return false;
    action->setText(toQString(text));
    return true;
}

// Unlike enable, this also reaches items that open a submenu, which have no id. Greying one makes
// activate refuse everything below it.
bool NativeMenu::enableAt(MenuHandle menu, int position, bool enabled)
{
    QWidget* widget = toWidget(menu);
    QAction* action = widget != nullptr ? actionAt(widget, position) : nullptr;
    if (action == nullptr)
        return false;
    action->setEnabled(enabled);
    return true;
}

// Takes device pixels and returns the chosen item's id. A dismissed menu, a dead handle and the
// handle of a bar all give 0, so items meant for tracking need a nonzero id.
std::uint32_t NativeMenu::track(MenuHandle menu, std::int32_t x, std::int32_t y)
{
    auto* popup = qobject_cast<QMenu*>(toWidget(menu));
    if (popup == nullptr)
        return 0;
    if (const Chooser choose = chooser()) {
        // The opening is announced as the real loop announces it; here the
        // caller's own stack sees what the listener throws.
        if (const OpenListener listener = openListener())
            listener(menu);
        return choose(menu);
    }
    const QPoint device(x, y);
    const QScreen* screen = QGuiApplication::screenAt(device);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    // Qt places the menu in logical pixels: at a ratio of 1.5 the point (300, 150) becomes (200,
    // 100). Without any screen the point is used unchanged.
    const qreal ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    // The menu's own loop: an exception kept while it runs (its opening
    // listener's, a timer's) closes it and comes out here.
    const QAction* chosen = nullptr;
    MainDispatcher::runModal([&] { chosen = popup->exec(QPoint(qRound(x / ratio), qRound(y / ratio))); },
                             [popup] { popup->close(); });
    if (chosen == nullptr || chosen->isSeparator() || subMenuOf(chosen) != nullptr)
        return 0;
    return chosen->data().toUInt();
}

void NativeMenu::cursorPosition(std::int32_t& x, std::int32_t& y)
{
    const QPoint logical = QCursor::pos();
    const QScreen* screen = QGuiApplication::screenAt(logical);
    if (screen == nullptr)
        screen = QGuiApplication::primaryScreen();
    const qreal ratio = screen != nullptr ? screen->devicePixelRatio() : 1.0;
    x = qRound(logical.x() * ratio);
    y = qRound(logical.y() * ratio);
}

void NativeMenu::setChooser(Chooser function)
{
    chooser() = std::move(function);
}

void NativeMenu::setOpenListener(OpenListener listener)
{
    openListener() = std::move(listener);
}

void NativeMenu::setCommandListener(MenuHandle bar, CommandListener listener)
{
    QWidget* widget = toWidget(bar);
    if (widget == nullptr)
        return;
    // An empty listener removes the entry, and choices in that bar are then ignored.
    if (listener)
        commandListeners()[widget] = std::move(listener);
    else
        commandListeners().erase(widget);
}

// Chooses an item as a click would, without opening any menu. True means the item was triggered,
// even if the bar has no listener to hear it.
bool NativeMenu::activate(MenuHandle bar, std::uint32_t id)
{
    QWidget* widget = toWidget(bar);
    QAction* action = widget != nullptr ? findById(widget, id) : nullptr;
    if (action == nullptr)
        return false;
    // A greyed item, or one inside a greyed menu, cannot be chosen.
    if (!action->isEnabled())
        return false;
    // Climbs from the menu holding the item to the handle's own widget, checking at each level the
    // action that opens that menu. The widget itself is not checked.
    for (QObject* parent = action->parent(); parent != nullptr && parent != widget; parent = parent->parent()) {
        if (auto* menu = qobject_cast<QMenu*>(parent); menu != nullptr && !menu->menuAction()->isEnabled())
            return false;
    }
    // Reaches runCommand directly through the triggered signal, so the bar's listener has finished
    // by the time this returns.
    action->trigger();
    return true;
}

} // namespace Platform
