#pragma once

// The undo service: the history of edits that undo and redo walk. Its
// setting is the group "Undo" of the main ini, "UndoMax" (default 100), the
// most groups the history keeps; it is read when the service is made and
// written back when it goes. So far the history stays empty: undo groups
// follow with the edit commands.
//
// One service exists at a time; while it does, current() reaches it. Main
// thread only.

#include "event/EventInstance.h"
#include "system/Config.h"
#include "system/SingleInstance.h"

#include <cstdint>
#include <memory>

namespace Undo {

class UndoService : public Event::EventInstance {
public:
    // Loads the group; an empty history. Throws when a service exists
    // already.
    UndoService();
    // Writes the group into the main ini.
    ~UndoService();
    UndoService(const UndoService&) = delete;
    UndoService& operator=(const UndoService&) = delete;

    // The undo service that exists now, or null.
    static UndoService* current();

    std::int32_t getUndoMax() const { return undoMax_; }
    void setUndoMax(std::int32_t undoMax) { undoMax_ = undoMax; }

private:
    // Refuses a second one before anything else of it is made or read.
    ::System::SingleInstance<UndoService> singleInstance_{"Undo::UndoService::UndoService",
                                                          "undo service already exists"};
    std::int32_t undoMax_ = 100;
    System::Config config_{"Undo"};
    System::Config::Int undoMaxParameter_{config_, "UndoMax", &undoMax_, 100};
    // Declared after the parameter: reads it now, writes it when the service
    // goes.
    System::Config::Binding binding_;
};

} // namespace Undo
