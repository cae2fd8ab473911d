#include "platform/QtMainThread.h"

#include <QThread>

namespace Platform {

bool anchorQtMainThread()
{
    // Asking for the calling thread's QThread makes Qt's record of it; the
    // first record made becomes Qt's main thread.
    static const bool anchored = QThread::currentThread() != nullptr;
    return anchored;
}

} // namespace Platform
