#pragma once

// Mix-in base of the classes that use the event hub: holds the pointer of the
// hub that exists when the object is made. It neither makes the hub nor keeps
// it alive; the hub outlives every registrant.

#include "event/EventService.h"

namespace Event {

class EventInstance {
protected:
    EventInstance() : event_(EventService::current()) {}

    EventService* getEventService() const { return event_; }

    EventService* event_;
};

} // namespace Event
