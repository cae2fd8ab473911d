/*
 * Unlinks the file at destruction if a path is still set, ignoring unlink's result.
 */
#include "system/DeleteFileGuard.h"

#include "system/StringHelper.h"

#include <unistd.h>

namespace System {

DeleteFileGuard::~DeleteFileGuard()
{
    if (!path_)
        return;
    std::string narrow;
    toUtf8String(path_->c_str(), narrow);
    ::unlink(narrow.c_str());
}

} // namespace System
