// The unattended station's pieces: names that never replace a file and take nothing unsafe from
// the air, the log line, and programs started without a shell.
#include "core/auto_save.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/reception_log.h"
#include "platform/process.h"
#include "support/audio.h"
#include "support/files.h"
#include "support/run.h"

// A slash becomes a dash; dots, semicolons, angle brackets, backslashes, colons, stars and
// question marks are dropped. "../..;<>" keeps one dash and gives "_-". The underscore is added
// when something is left, so a name that vanishes gives an empty part.
TEST(AutoSave, NamePartOfTheFskId) {
    EXPECT_EQ(IdNamePart("DL1ABC/P"), "_DL1ABC-P");
    EXPECT_EQ(IdNamePart(""), "");
    EXPECT_EQ(IdNamePart("../..;<>"), "_-");
    EXPECT_EQ(IdNamePart("\\:*?"), "");
}

TEST(AutoSave, FreeNamesNeverReplaceAFile) {
    std::string dir = TempDir() + "/";
    // The fields run year, month, weekday, day, hour, minute, second. The base name takes month to
    // second, so 19 May at 14:32:07 gives 0519143207.
    DateTimeRecord t{24, 5, 0, 19, 14, 32, 7};
    std::string base = StationPictureBase(t, "W1AW");
    EXPECT_EQ(base, "0519143207_W1AW");
    EXPECT_EQ(FreePicturePath(dir, base), dir + base);
    std::ofstream(dir + base + ".png") << "x";  // the PNG alone takes the name too
    EXPECT_EQ(FreePicturePath(dir, base), dir + base + "_2");
    // A BMP blocks its number just as the PNG did, so the search goes on to _3.
    std::ofstream(dir + base + "_2.bmp") << "x";
    EXPECT_EQ(FreePicturePath(dir, base), dir + base + "_3");
}

TEST(ReceptionLog, OneJsonLineWithNullsForWhatIsUnknown) {
    PictureReport r;
    r.start_utc = 1716129127;
    r.mode = 0;
    r.vis = 8;
    r.offset_hz = -12;
    r.offset_known = true;
    // Rounded to one decimal in the JSON: 14.26 becomes 14.3.
    r.snr_db = 14.26;
    r.lines = 120;
    r.lines_expected = 240;
    r.fsk_id = "A\"B\\";
    r.files = {"/tmp/x y.bmp"};
    EXPECT_EQ(ReportJson(r),
              "{\"start\":\"2024-05-19T14:32:07Z\",\"mode\":\"R36\",\"vis\":8,\"offset_hz\":-12,"
              "\"snr_db\":14.3,\"lines\":120,\"lines_expected\":240,\"fsk_id\":\"A\\\"B\\\\\","
              "\"files\":[\"/tmp/x y.bmp\"]}");
    PictureReport none;
    // A negative ratio is written as null, like an offset not marked as known.
    none.snr_db = -1;
    std::string j = ReportJson(none);
    EXPECT_NE(j.find("\"vis\":null,\"offset_hz\":null,\"snr_db\":null"), std::string::npos) << j;
    EXPECT_NE(j.find("\"fsk_id\":null,\"files\":[]"), std::string::npos) << j;
}

TEST(Process, ArgumentsReachTheProgramAsTheyAre) {
    std::string dir = TempDir();
    // A shell would split this name or run parts of it, and no file of exactly this name would
    // appear.
    std::string name = dir + "/a;b $(touch bad) `id` 'c'";
    std::string error;
    ASSERT_TRUE(MachineStartProgram({"touch", name}, error)) << error;
    ASSERT_TRUE(MachineStartProgram({"sh", "-c", "exit 3"}, error)) << error;
    EXPECT_FALSE(MachineStartProgram({dir + "/missing-program"}, error));
    EXPECT_NE(error.find("missing-program"), std::string::npos) << error;
    std::vector<EndedProgram> ended;
    // The programs end in their own time, so reaping is polled for up to 500 rounds of 10 ms. The
    // missing program never started and is not awaited.
    for (int i = 0; i < 500 && ended.size() < 2; ++i) {
        for (const EndedProgram& e : MachineReapPrograms()) ended.push_back(e);
        WaitMilliseconds(10);
    }
    ASSERT_EQ(ended.size(), 2u);
    EXPECT_EQ(MachineProgramsRunning(), 0);
    EXPECT_TRUE(Exists(name));
    // The two may be reaped in either order, so status 3 is counted, not expected at a fixed
    // place.
    int failed = 0;
    for (const EndedProgram& e : ended)
        if (e.status == 3) ++failed;
    EXPECT_EQ(failed, 1);
}

TEST(Process, AppendsLines) {
    std::string path = TempDir() + "/log";
    int error = 0;
    ASSERT_TRUE(MachineAppendText(path.c_str(), "one\n", error));
    ASSERT_TRUE(MachineAppendText(path.c_str(), "two\n", error));
    std::ifstream in(path);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(all, "one\ntwo\n");
    // path is a regular file by now, so nothing can be opened beneath it.
    EXPECT_FALSE(MachineAppendText((path + "/no/such").c_str(), "x", error));
    EXPECT_NE(error, 0);
}
