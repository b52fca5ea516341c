#include "platform/host/host_library.h"

#include <gtest/gtest.h>

#include <string>

#include "support/run.h"

namespace {
using CosFunction = double (*)(double);
}

TEST(HostLibrary, ResolvesEveryFunctionOfAnInstalledLibrary) {
    CosFunction cosine = nullptr;
    const HostLibrarySymbol symbols[] = {{"cos", &cosine}};
    HostLibraryLoad load = OpenHostLibrary({"libm.so.6", "the maths library", "libc6"}, symbols);
    std::string error;
    ASSERT_TRUE(load.Ok(error)) << load.error;
    ASSERT_NE(cosine, nullptr);
    EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
}

// A missing library or function is a message naming the package, and no half-filled table that
// would crash on the first call.
TEST(HostLibrary, MissingLibraryOrFunctionNamesThePackage) {
    struct Case {
        const char* soname;
        const char* symbol;
        const char* says;
    } cases[] = {
        {"libtevano-absent.so.7", "cos", "libtevano-absent.so.7"},
        {"libm.so.6", "tevano_no_such_function", "libm.so.6 has no tevano_no_such_function"},
    };
    for (const Case& c : cases) {
        CosFunction cosine = nullptr, other = nullptr;
        const HostLibrarySymbol symbols[] = {{"cos", &cosine}, {c.symbol, &other}};
        HostLibraryLoad load =
            OpenHostLibrary({c.soname, "the test library", "tevano-test"}, symbols);
        std::string error = "untouched";
        EXPECT_FALSE(load.Ok(error)) << c.soname;
        EXPECT_EQ(error, load.error);
        EXPECT_NE(error.find("the test library cannot be loaded"), std::string::npos) << error;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_NE(error.find("install the Debian package tevano-test"), std::string::npos) << error;
        EXPECT_EQ(cosine, nullptr) << c.soname;
        EXPECT_EQ(other, nullptr) << c.soname;
    }
}

// Receiving or sending between files must not load the window's, the sound cards', the rig's or
// the audio codecs' libraries at start: they are opened when first used.
TEST(HostLibrary, TheProgramStartsWithoutSdlHamlibOrSndfile) {
    std::string out;
    ASSERT_EQ(RunShell("LD_TRACE_LOADED_OBJECTS=1 '" TEVANO_BINARY "'", out), 0) << out;
    ASSERT_NE(out.find("libc.so"), std::string::npos) << out;
    EXPECT_EQ(out.find("libsndfile"), std::string::npos) << out;
    EXPECT_EQ(out.find("libSDL2"), std::string::npos) << out;
    EXPECT_EQ(out.find("libhamlib"), std::string::npos) << out;
}
