#pragma once

// The Edit menu, on its top-level menu of the menu bar: the cursor moves
// (submenu "移動"), the object edits of the edit command set, the frame
// copies to the clipboard, section points, groups, the visibility toggle,
// the frame range (submenu "フレーム範囲選択"), the object selection by key,
// undo and redo, and discarding the caches.
//
// Almost every command is one call into the edit command set or the edit
// service of the moment; the few decisions the menu makes itself are the
// public static functions below, which tests call directly. Every command
// looks the services up when it runs and does nothing without them, so a
// greyed entry reached by its key finds nothing to act on. Main thread only.

#include "menu/MenuBase.h"

#include <cstdint>
#include <functional>

namespace Menu {

class EditMenu final : public MenuBase {
public:
    // Takes its top-level menu; the block runs create.
    explicit EditMenu(Window::WindowMenuManager::TopMenu* menu);

    void create() override;

    // ---- the menu's own decisions ----
    // Sets the range start (setRangeStart) or end (setRangeEnd) at the
    // cursor; a range equal to the current one notifies nobody.
    static void setRangeStart();
    static void setRangeEnd();
    // Ends the range, telling the frame range listeners (-1, -1).
    static void clearRange();
    // Cursor to the range start (frame 0 without a range) or end (the last
    // frame without a range).
    static void moveRangeStart();
    static void moveRangeEnd();
    // Focuses the next object under the cursor, cycling through the layers.
    static void selectCursorObject();
    // Focuses the next or previous object on the focus object's layer and
    // moves the cursor to its start.
    static void selectNextObject();
    static void selectPreviousObject();
    // Gives every target the opposite of the first target's shown state.
    static void toggleVisible();
    // Renders the cursor frame (kind 3) and puts it on the clipboard
    // through event command 6: format 88 opaque, 87 with alpha.
    static void copyFrameToClipboard(bool alpha);
    // In one edit scope: empties the five caches (each after its loader ran
    // its queue), closes every open input file (which moves the input
    // service's generation on, so input effects reopen their files) and runs
    // the script reload installed at start-up.
    static void discardCaches();

    // The script effects' reload that discardCaches runs inside its scope
    // (the effect registry's script enrolment); empty: none.
    using ScriptReload = std::function<void()>;
    static void setScriptReload(ScriptReload reload);

    // ---- enable conditions ----
    static bool hasSelection();
    static bool canSplit();
    static bool canCreateSection();
    static bool canDeleteSection();
    static bool canClearGroup();
};

} // namespace Menu
