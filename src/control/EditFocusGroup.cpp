/*
 * Tears down a member's link to the shared Tab ring.
 */
#include "control/EditFocusGroup.h"

namespace Control {

EditFocusGroup::~EditFocusGroup()
{
    // Members share this one list, so clearing it empties it for the survivors too.
    if (group)
        group->clear();
    group.reset();
}

} // namespace Control
