// LD_PRELOAD shim for the push-to-talk tests: pseudo-terminals have no modem lines, so the four
// TIOCM* requests fail there with ENOTTY. Where they would, this shim keeps RTS and DTR for the
// descriptor itself (raised, as Linux leaves them after open) and appends every change to the file
// named by TIOCM_SHIM_LOG as "rts=R dtr=D". Once the file named by TIOCM_SHIM_UNPLUGGED exists,
// every such request fails with EIO, as on a USB adapter that was pulled out. Only
// async-signal-safe calls: the program under test drops the lines from its signal handlers.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {
constexpr int MaxFd = 1024;
int lines[MaxFd];
bool known[MaxFd];

using IoctlFn = int (*)(int, unsigned long, ...);

void Log(int bits) {
    const char* path = getenv("TIOCM_SHIM_LOG");
    if (!path) return;
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char text[] = "rts=0 dtr=0\n";
    text[4] = (bits & TIOCM_RTS) ? '1' : '0';
    text[10] = (bits & TIOCM_DTR) ? '1' : '0';
    ssize_t ignored = write(fd, text, sizeof text - 1);
    (void)ignored;
    close(fd);
}
}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    static IoctlFn real = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));
    va_list ap;
    va_start(ap, request);
    void* arg = va_arg(ap, void*);
    va_end(ap);
    bool modem =
        request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
    if (!modem || fd < 0 || fd >= MaxFd) return real(fd, request, arg);
    int r = real(fd, request, arg);
    if (r == 0 || errno != ENOTTY || !isatty(fd)) return r;
    const char* unplugged = getenv("TIOCM_SHIM_UNPLUGGED");
    if (unplugged && access(unplugged, F_OK) == 0) {
        errno = EIO;
        return -1;
    }
    if (!known[fd]) {
        known[fd] = true;
        lines[fd] = TIOCM_RTS | TIOCM_DTR;
    }
    int* bits = static_cast<int*>(arg);
    int before = lines[fd];
    switch (request) {
        case TIOCMGET:
            *bits = lines[fd];
            break;
        case TIOCMSET:
            lines[fd] = *bits & (TIOCM_RTS | TIOCM_DTR);
            break;
        case TIOCMBIS:
            lines[fd] |= *bits & (TIOCM_RTS | TIOCM_DTR);
            break;
        case TIOCMBIC:
            lines[fd] &= ~*bits;
            break;
    }
    if (request != TIOCMGET && (lines[fd] != before || request == TIOCMBIC)) Log(lines[fd]);
    errno = 0;
    return 0;
}

// A new descriptor starts as a freshly opened port.
extern "C" int close(int fd) {
    static int (*real)(int) = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "close"));
    if (fd >= 0 && fd < MaxFd) known[fd] = false;
    return real(fd);
}
