// MS-DOS file services on the host's file system. DOS paths use '\'; drive letters are not
// used by the station. Names longer than 8.3 are kept as they are.
#include "platform/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/devices.h"

namespace {
int last_error = 0;

// Keeps errno as the reason of a failed service; returns `result` unchanged.
template <typename T>
T Failed(T result) {
    last_error = errno;
    return result;
}
}  // namespace

std::string HostPath(const char* dos_path) {
    std::string p(dos_path ? dos_path : "");
    for (char& c : p)
        if (c == '\\') c = '/';
    // "\x" (the root of the current drive) stands for the current directory's root here; the
    // station only forms it from an empty environment value, so keep it relative.
    if (p.size() >= 1 && p[0] == '/' && (dos_path[0] == '\\')) p = "." + p;
    return p;
}

void DosWrite(const char* bytes, size_t count) {
    ConsoleWrite(bytes, count);
}

const char* DosGetEnv(const char* name) {
    return std::getenv(name);
}

int DosOpen(const char* path, DosOpenMode mode) {
    std::string p = HostPath(path);
    struct stat st;
    if (::stat(p.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {  // directories too
        errno = S_ISDIR(st.st_mode) ? EISDIR : EACCES;
        return Failed(-1);
    }
    int fd = ::open(p.c_str(), (mode == DosOpenMode::Read ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    return fd >= 0 ? fd : Failed(-1);
}

int DosCreate(const char* path) {
    int fd = ::open(HostPath(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return fd >= 0 ? fd : Failed(-1);
}

long DosRead(int handle, void* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::read(handle, static_cast<char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(done ? static_cast<long>(done) : -1L);
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

long DosWrite(int handle, const void* buffer, size_t count) {
    size_t done = 0;
    while (done < count) {
        ssize_t n = ::write(handle, static_cast<const char*>(buffer) + done, count - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return Failed(static_cast<long>(done));  // disk full or an I/O error
        if (n == 0) {
            errno = ENOSPC;  // no room and no error: what a short write means on DOS
            return Failed(static_cast<long>(done));
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

int DosClose(int handle) {
    return ::close(handle) == 0 ? 0 : Failed(-1);
}

int DosDelete(const char* path) {
    return ::unlink(HostPath(path).c_str()) == 0 ? 0 : Failed(-1);
}

int DosRename(const char* from, const char* to) {
    return std::rename(HostPath(from).c_str(), HostPath(to).c_str()) == 0 ? 0 : Failed(-1);
}

int DosLastError() {
    return last_error;
}

namespace {
struct FindState {
    DIR* dir;
    std::string directory;
    std::string pattern;
};

int FindNextIn(FindState* s, DosFindData* data) {
    while (dirent* e = ::readdir(s->dir)) {
        if (::fnmatch(s->pattern.c_str(), e->d_name, FNM_CASEFOLD) != 0) continue;
        std::string full = s->directory + "/" + e->d_name;
        struct stat st;
        if (::stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;  // ordinary files
        if (e->d_name[0] == '.') continue;                                     // hidden
        std::snprintf(data->name, sizeof data->name, "%s", e->d_name);
        if (std::strlen(e->d_name) >= sizeof data->name) continue;
        return 0;
    }
    return -1;
}
}  // namespace

int DosFindFirst(const char* pattern, DosFindData* data) {
    data->state = nullptr;
    std::string p = HostPath(pattern);
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    std::string pat = slash == std::string::npos ? p : p.substr(slash + 1);
    DIR* d = ::opendir(dir.c_str());
    if (!d) return -1;
    auto* s = new FindState{d, dir, pat};
    data->state = s;
    if (FindNextIn(s, data) != 0) {
        DosFindClose(data);
        return -1;
    }
    return 0;
}

int DosFindNext(DosFindData* data) {
    auto* s = static_cast<FindState*>(data->state);
    if (!s) return -1;
    return FindNextIn(s, data);
}

void DosFindClose(DosFindData* data) {
    auto* s = static_cast<FindState*>(data->state);
    if (s) {
        ::closedir(s->dir);
        delete s;
    }
    data->state = nullptr;
}
