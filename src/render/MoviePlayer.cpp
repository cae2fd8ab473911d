#include "render/MoviePlayer.h"

namespace Render {

void MoviePlayer::stop(bool /*flag*/)
{
    if (!playing_)
        return;
    playing_ = false;
}

} // namespace Render
