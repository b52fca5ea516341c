/*
 * Starts host programs, collects the ones that have ended, appends text to files and gives the
 * calendar time. A successful start enters the process id and name in a shared map, and reaping
 * polls that map and removes what has ended. The running count therefore falls only when a caller
 * reaps.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>

#include "platform/machine.h"

extern char** environ;

namespace {
std::map<pid_t, std::string> running;

}  // namespace

std::string MachineHostPath(const char* dos_path) {
    std::string p(dos_path);
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

bool MachineStartProgram(const std::vector<std::string>& argv, std::string& error) {
    if (argv.empty() || argv[0].empty()) {
        error = "no program given";
        return false;
    }
    // Everything the child needs is made before the spawn: posix_spawn is safe beside the
    // audio and window threads, where a bare fork would not be.
    std::vector<char*> args;
    // These pointers borrow the strings in argv, which outlive the spawn call; the null pointer
    // added next ends the list.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // posix_spawnp returns the error number itself, so rc is translated here, not errno.
        error = argv[0] + ": " + std::strerror(rc);
        return false;
    }
    running[pid] = argv[0];
    return true;
}

std::vector<EndedProgram> MachineReapPrograms() {
    std::vector<EndedProgram> ended;
    for (auto it = running.begin(); it != running.end();) {
        int st = 0;
        pid_t r = ::waitpid(it->first, &st, WNOHANG);
        // Zero means the child is still running; an interrupted call says nothing about it, so the
        // entry stays for the next reap.
        if (r == 0 || (r < 0 && errno == EINTR)) {
            ++it;
            continue;
        }
        EndedProgram e{it->second, 0};
        if (r > 0 && WIFEXITED(st)) e.status = WEXITSTATUS(st);
        // A program killed by signal 9 gives 137.
        if (r > 0 && WIFSIGNALED(st)) e.status = 128 + WTERMSIG(st);
        // posix_spawnp reports a program it could not run as exit status 127.
        e.ran = e.status != 127;
        ended.push_back(e);
        it = running.erase(it);
    }
    return ended;
}

int MachineProgramsRunning() {
    return static_cast<int>(running.size());
}

bool MachineAppendText(const char* dos_path, const std::string& text, int& error) {
    int fd =
        ::open(MachineHostPath(dos_path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = errno;
        return false;
    }
    size_t done = 0;
    while (done < text.size()) {
        // A write may take only part of the text, so each pass continues from done.
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved before the close, which could overwrite errno.
            error = n < 0 ? errno : ENOSPC;
            ::close(fd);
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) {
        error = errno;
        return false;
    }
    return true;
}

int64_t MachineCalendarSeconds() {
    const MachineOptions& o = MachineConfig();
    if (o.pacing == Pacing::Realtime) return static_cast<int64_t>(std::time(nullptr));
    // Dividing takes the simulated clock's rate error out: at 100 ppm, 10001 machine seconds
    // advance the calendar by 10000.
    return o.calendar_start +
           static_cast<int64_t>(MachineTimeSeconds() / (1.0 + o.audio_clock_ppm * 1e-6));
}
