// Tests that need programs from outside: skipped where they are missing, except under CI (the
// environment variable CI set), where a missing program is a missing install step and fails.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>

inline bool RunningUnderCi() {
    const char* ci = std::getenv("CI");
    std::string v = ci ? ci : "";
    return !v.empty() && v != "0" && v != "false";
}

inline bool ToolOnPath(const std::string& program) {
    return std::system(("command -v '" + program + "' >/dev/null 2>&1").c_str()) == 0;
}

// In a test body: skip with `why`, or fail under CI.
#define SKIP_OR_FAIL_WITHOUT_TOOL(why)                                                     \
    do {                                                                                   \
        if (RunningUnderCi()) {                                                            \
            ADD_FAILURE() << (why) << "; CI is set, so the tests' packages must be there " \
                          << "(scripts/packages-test.txt)";                                \
            return;                                                                        \
        }                                                                                  \
        GTEST_SKIP() << (why);                                                             \
    } while (0)

// True when every program is on PATH; otherwise the test is marked skipped (failed under CI)
// and the caller returns.
inline bool RequireTools(std::initializer_list<const char*> programs) {
    std::string missing;
    for (const char* p : programs)
        if (!ToolOnPath(p)) missing += (missing.empty() ? "" : ", ") + std::string(p);
    if (missing.empty()) return true;
    [&] { SKIP_OR_FAIL_WITHOUT_TOOL(missing + " not found"); }();
    return false;
}
