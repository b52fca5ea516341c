// The save command (f･8, RET) on a disk that fills up during the write: message 4, no file under
// the final name and no temporary left, the picture still on the plane; with room it saves.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/clock_profile.h"
#include "core/main_loop.h"
#include "core/receiver_state.h"
#include "display/keyboard.h"
#include "display/plane.h"
#include "platform/machine.h"
#include "sstv/mode_table.h"
#include "support/audio.h"
#include "support/files.h"
#include "support/headless.h"
#include "support/workdir.h"

namespace {
uint8_t Pattern(int x, int y) {
    return static_cast<uint8_t>(x * 7 + y * 3);
}

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    if (!d) return names;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
    return names;
}

// f･8 on a fresh machine whose only keys are `keys`, with the picture area holding Pattern.
// Returns the command's end, or nothing when the run ended in a dialog waiting for a key.
bool SaveWithKeys(const std::vector<ScriptedKey>& keys, CommandEnd* end) {
    MachineStop();
    MachineOptions o;
    o.keys = keys;
    std::string error;
    EXPECT_TRUE(MachineStart(o, error)) << error;
    ChooseClockProfile();
    ReceiverState = ReceiverStateRecord{};
    SelectMode(Robot36);
    ResetPalette();
    for (int16_t y = 48; y < 288; ++y)
        for (int16_t x = 160; x < 480; ++x) WritePixel(x, y, Pattern(x, y));
    try {
        *end = RunCommand(key::F8);
        return true;
    } catch (const MachineRunEnded&) {
        return false;
    }
}

bool PictureIntact() {
    for (int16_t y = 48; y < 288; ++y)
        for (int16_t x = 160; x < 480; ++x) {
            uint8_t v;
            ReadPixel(x, y, &v);
            if (v != Pattern(x, y)) return false;
        }
    return true;
}
}  // namespace

TEST(SavePicture, FullDiskShowsMessageFourAndLosesNothingElse) {
    std::string dir = TempDir();
    setenv("RECV_STV", dir.c_str(), 1);
    CommandEnd end{};
    {
        // RET to the question, and no key for the message: the run ends while it shows.
        FileSizeLimit disk(20000);
        EXPECT_FALSE(SaveWithKeys({{0.01, key::Ret, false}}, &end));
    }
    EXPECT_NE(ScreenRow(23).find("ｴﾗｰ4 ディスクに空きがありません"), std::string::npos)
        << ScreenRow(23);
    EXPECT_TRUE(Names(dir).empty());  // neither a part file under the final name nor a temporary
    EXPECT_TRUE(PictureIntact());
    MachineStop();

    // The message answered, the station goes on; with room the same picture is saved whole.
    {
        FileSizeLimit disk(20000);
        ASSERT_TRUE(SaveWithKeys({{0.01, key::Ret, false}, {0.02, 'x', false}}, &end));
    }
    EXPECT_EQ(end, CommandEnd::AfterCommand);
    EXPECT_TRUE(PictureIntact());
    ASSERT_TRUE(SaveWithKeys({{0.01, key::Ret, false}}, &end));
    MachineStop();
    // The 8-bit picture and, beside it, the same picture in full colour.
    std::vector<std::string> names = Names(dir);
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0].substr(8), ".bmp");
    EXPECT_EQ(ReadFile(dir + "/" + names[0]).size(), 77878u);
    EXPECT_EQ(names[1], names[0].substr(0, 8) + ".png");
    unsetenv("RECV_STV");
}
