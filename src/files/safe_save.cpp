/*
 * Runs the caller's writer on a temporary file beside the target, then renames it once the writer
 * and the close have both succeeded; otherwise the failed step and its error number go into
 * SaveFailure.
 */
#include "files/safe_save.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"

namespace {
int16_t Failed(SaveFailure& failure, SaveStep step, int error) {
    failure.step = step;
    failure.error = error;
    return -1;
}
}  // namespace

bool WriteAll(int handle, const void* bytes, long count) {
    return DosWrite(handle, bytes, static_cast<size_t>(count)) == count;
}

int16_t SaveThroughTemporary(const char* path, SaveFailure& failure,
                             const std::function<bool(int handle)>& write) {
    failure = SaveFailure{};
    // An extension that the "*.bmp" list never shows.
    char temporary[512];
    // The 5 covers ".tmp" and the NUL: a path of 506 characters passes, one of 507 is refused
    // before anything is created.
    if (std::strlen(path) + 5 >= sizeof temporary)
        return Failed(failure, SaveStep::Create, ENAMETOOLONG);
    std::snprintf(temporary, sizeof temporary, "%s.tmp", path);
    int handle = DosCreate(temporary);
    if (handle < 0) return Failed(failure, SaveStep::Create, DosLastError());
    bool ok = write(handle);
    // The reason is taken before the clean-up, whose own calls would replace it.
    int error = ok ? 0 : DosLastError();
    // The close comes first in the condition so that the handle is released after a failed write
    // too; its own error counts only when the write succeeded.
    if (DosClose(handle) != 0 && ok) {
        ok = false;
        error = DosLastError();
    }
    if (!ok) {
        DosDelete(temporary);
        return Failed(failure, SaveStep::Write, error);
    }
    if (DosRename(temporary, path) != 0) {
        error = DosLastError();
        DosDelete(temporary);
        return Failed(failure, SaveStep::Rename, error);
    }
    return 0;
}
