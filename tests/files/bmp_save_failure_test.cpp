// Why a save failed, as the batch commands report it: the step and the host's reason, with the
// file system left as it was (no temporary, an earlier file untouched).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "files/bmp.h"
#include "platform/dos.h"
#include "support/audio.h"
#include "support/files.h"
#include "support/headless.h"
#include "support/workdir.h"

namespace {
struct Attempt {
    int16_t result;
    BmpWriteFailure failure;
};

Attempt Save(const std::string& path) {
    Attempt a{};
    a.result = WriteBmpSilently(path.c_str(), 160, 48, 480, 288, a.failure);
    return a;
}
}  // namespace

TEST(BmpSaveFailure, StepAndReasonOfEachFailure) {
    HeadlessMachine m;
    std::string dir = TempDir();
    std::string kept = dir + "/kept.bmp";
    ASSERT_EQ(Save(kept).result, 0);
    std::string before = ReadFile(kept);

    Attempt full;
    {
        FileSizeLimit disk(20000);
        full = Save(kept);
    }
    EXPECT_EQ(full.result, -1);
    EXPECT_EQ(full.failure.step, BmpWriteStep::Write);
    EXPECT_EQ(full.failure.error, EFBIG);
    EXPECT_EQ(ReadFile(kept), before);
    EXPECT_FALSE(Exists(kept + ".tmp"));

    Attempt missing = Save(dir + "/no/such.bmp");
    EXPECT_EQ(missing.failure.step, BmpWriteStep::Create);
    EXPECT_EQ(missing.failure.error, ENOENT);

    Attempt too_long = Save(dir + "/" + std::string(600, 'a') + ".bmp");
    EXPECT_EQ(too_long.failure.step, BmpWriteStep::Create);
    EXPECT_EQ(too_long.failure.error, ENAMETOOLONG);

    // A target name held by a directory: the finished file cannot take it.
    MakeDirectory(dir + "/taken.bmp");
    Attempt taken = Save(dir + "/taken.bmp");
    EXPECT_EQ(taken.failure.step, BmpWriteStep::Rename);
    EXPECT_EQ(taken.failure.error, EISDIR);
    EXPECT_FALSE(Exists(dir + "/taken.bmp.tmp"));

    // A directory the user may not write into.
    std::string locked = dir + "/locked";
    MakeDirectory(locked);
    SetPermissions(dir, 0755);
    SetPermissions(locked, 0555);
    int status = RunUnprivileged([&] {
        Attempt a = Save(locked + "/p.bmp");
        return a.failure.step == BmpWriteStep::Create && a.failure.error == EACCES ? 0 : 1;
    });
    if (status < 0) GTEST_SKIP() << "cannot drop root privileges here";
    EXPECT_EQ(status, 0);
}

TEST(DosLastError, ShortWriteOnAFullDeviceIsTheDiskFull) {
    int h = DosCreate("/dev/full");
    ASSERT_GE(h, 0);
    char bytes[64] = {};
    EXPECT_LT(DosWrite(h, bytes, sizeof bytes), static_cast<long>(sizeof bytes));
    EXPECT_EQ(DosLastError(), ENOSPC);
    DosClose(h);
    // Later successes leave the reason of the failure in place.
    std::string file = TempDir() + "/ok";
    int k = DosCreate(file.c_str());
    ASSERT_GE(k, 0);
    EXPECT_EQ(DosWrite(k, bytes, sizeof bytes), static_cast<long>(sizeof bytes));
    DosClose(k);
    EXPECT_EQ(DosLastError(), ENOSPC);
}
