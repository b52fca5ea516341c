/*
 * Two guard classes save process-wide state, the working directory or the file size limit, and
 * restore it on destruction, so nested guards must end in reverse order. A forked child keeps
 * dropped privileges out of the parent.
 */
#include "support/workdir.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <vector>

WorkingDirectory::WorkingDirectory(const std::string& dir) {
    std::vector<char> buf(4096);
    if (!getcwd(buf.data(), buf.size())) return;
    saved_.assign(buf.data());
    ok_ = chdir(dir.c_str()) == 0;
}

WorkingDirectory::~WorkingDirectory() {
    if (ok_ && chdir(saved_.c_str()) != 0) ADD_FAILURE() << "cannot return to " << saved_;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    saved_cur_ = limit.rlim_cur;
    // Past the limit a write fails with EFBIG instead of the signal ending the process.
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit moves; the untouched hard limit lets the destructor raise it again
    // without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit() {
    rlimit limit;
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = saved_cur_;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, saved_handler_);
}

void MakeDirectory(const std::string& path) {
    mkdir(path.c_str(), 0755);
}

void SetPermissions(const std::string& path, unsigned mode) {
    chmod(path.c_str(), static_cast<mode_t>(mode));
}

int RunUnprivileged(const std::function<int()>& body) {
    constexpr int CannotDrop = 3;
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // The group changes first, because after setuid the process may no longer change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(CannotDrop);
        // _exit skips the exit handlers and stdio flushing inherited from the parent.
        _exit(body());
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // Status 3 is reserved, so a body returning 3 also yields -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) == CannotDrop) return -1;
    return WEXITSTATUS(status);
}
