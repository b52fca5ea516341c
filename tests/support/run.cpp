/*
 * Starts programs for tests and turns their wait status into an exit code, with -1 for a start
 * that failed or an end by signal. RunTevano goes through the shell; RunTevanoIn forks and
 * executes the binary directly, so its arguments need no quoting.
 */
#include "support/run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int RunShell(const std::string& command, std::string& out) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    int rc = pclose(p);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// The station's language follows the locale: tests run it in its default, whatever the locale
// of whoever runs them, unless they ask otherwise.
constexpr const char* LocaleVariables[] = {"LC_ALL", "LC_MESSAGES", "LANG"};

int RunTevano(const std::string& args, std::string& out) {
    return RunShell(
        std::string("env -u LC_ALL -u LC_MESSAGES -u LANG ") + TEVANO_BINARY + " " + args + " 2>&1",
        out);
}

int RunTevanoIn(const std::string& dir, std::vector<std::string> args,
                const std::vector<std::string>& env, const std::string& log) {
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        // Changing directory first makes a relative log path land in dir. Status 126 reports
        // failed preparation and 127 a failed exec, and the parent sees them as ordinary exit
        // codes.
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("TZ", "UTC", 1);
        for (const char* name : LocaleVariables) unsetenv(name);
        // Applied after the defaults, so a test can set its own TZ or LANG. putenv keeps the
        // pointer, and the strings live until execv.
        for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
        // Standard error duplicates the descriptor of the reopened stdout, so both share one file
        // position and do not overwrite each other.
        if (!std::freopen(log.c_str(), "w", stdout) || dup2(fileno(stdout), 2) < 0) _exit(126);
        std::vector<char*> argv{const_cast<char*>(TEVANO_BINARY)};
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(TEVANO_BINARY, argv.data());
        _exit(127);
    }
    int rc = 0;
    waitpid(pid, &rc, 0);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

void WaitMilliseconds(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
