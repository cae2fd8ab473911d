/*
 * Answers modifier queries from the innermost live Override, else from Qt, and separately keeps
 * one flag for dropping a key's characters. Both are unsynchronised file-level state.
 */
#include "platform/KeyState.h"

#include <QGuiApplication>

namespace Platform {

namespace {

const KeyState::Override* currentOverride = nullptr;
bool discardCharacters = false;

} // namespace

KeyState::Override::Override(bool control, bool shift, bool alt)
    : previous_(currentOverride), control_(control), shift_(shift), alt_(alt)
{
    currentOverride = this;
}

KeyState::Override::~Override()
{
    // Overrides must end in reverse order of creation, as scoped locals do; otherwise
    // currentOverride could be left pointing at a destroyed one.
    currentOverride = previous_;
}

void KeyState::discardPendingCharacters()
{
    discardCharacters = true;
}

bool KeyState::charactersDiscarded()
{
    return discardCharacters;
}

void KeyState::beginKeyEvent()
{
    // Without this reset, one discard would also hold for every later key.
    discardCharacters = false;
}

bool KeyState::isDown(std::uint32_t virtualKey)
{
    bool control = false;
    bool shift = false;
    bool alt = false;
    // An override with all flags false still hides modifiers Qt reports as held.
    if (currentOverride != nullptr) {
        control = currentOverride->control_;
        shift = currentOverride->shift_;
        alt = currentOverride->alt_;
    } else if (QGuiApplication::instance() != nullptr) {
        // Qt updates these as it delivers each input event.
        const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers();
        control = (held & Qt::ControlModifier) != 0;
        shift = (held & Qt::ShiftModifier) != 0;
        alt = (held & Qt::AltModifier) != 0;
    }
    switch (virtualKey) {
    case kControl:
        return control;
    case kShift:
        return shift;
    case kAlt:
        return alt;
    default:
        return false;
    }
}

} // namespace Platform
