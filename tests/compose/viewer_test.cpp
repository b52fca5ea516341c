// The received picture viewer driven by keys: choose and show, the SHIFT hint, deletion asked,
// declined, done and refused by the file system, the list position kept across choices.
#include "compose/viewer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "compose_support.h"
#include "display/keyboard.h"
#include "display/plane.h"
#include "platform/text_screen.h"
#include "support/files.h"
#include "support/workdir.h"

namespace {
// Pictures named as saved pictures are, each filled with its own palette index.
void SavedPictures(const std::string& dir, const std::vector<std::string>& names) {
    MakeDirectory(dir);
    uint32_t v = 0x20;
    for (const std::string& n : names) {
        WriteBytes(dir + "/" + n, MakeBmp(8, 320, 240, [v](int, int) { return v; }));
        v += 0x20;
    }
}

class ViewerTest : public ComposeTest {
  protected:
    void SetUp() override {
        ComposeTest::SetUp();
        pictures_ = dir_ + "/recv";
        setenv("RECV_STV", pictures_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("RECV_STV");
        ComposeTest::TearDown();
    }
    // Runs the viewer; -2 when the run ended inside it.
    int View(const std::vector<uint32_t>& keys) {
        Start(Keys(keys));
        ResetPalette();
        ClearPlane();
        int result = -2;
        Completes([&] { result = ViewReceivedPictures(); });
        return result;
    }
    std::string pictures_;
};
}  // namespace

TEST_F(ViewerTest, ShowsTheChosenPictureAndLeavesWithEsc) {
    SavedPictures(pictures_, {"05191500.bmp", "05191432.bmp"});
    EXPECT_EQ(View({key::Ret, key::Esc}), 0);
    EXPECT_EQ(PixelAt(300, 100), 0x40);  // the earlier name comes first: the second file written
    EXPECT_EQ(ScreenRow(25).find("再選択:RET  終了:ESC"), 39u + 10);
    EXPECT_EQ(View({key::Right, key::Ret, key::Esc}), 0);
    EXPECT_EQ(PixelAt(300, 100), 0x20);
    EXPECT_EQ(View({key::Esc}), -1);
}

TEST_F(ViewerTest, ShiftShowsTheDeletionHintAndReleasingBringsThePromptBack) {
    SavedPictures(pictures_, {"a.bmp"});
    EXPECT_EQ(View({key::Ret, Shifted('q')}), -2);
    std::string hint = ScreenRow(25);
    EXPECT_EQ(hint.rfind("SHIFT+", 0), 0u);
    EXPECT_NE(hint.find("削除:f･10"), std::string::npos);
    EXPECT_EQ(PixelAt(300, 100), 0x20);
    EXPECT_EQ(View({key::Ret, Shifted('q'), 'q'}), -2);
    EXPECT_EQ(ScreenRow(25).find("SHIFT+"), std::string::npos);
    EXPECT_NE(ScreenRow(25).find("再選択:RET  終了:ESC"), std::string::npos);
    EXPECT_TRUE(CellAt(25, 45).attribute & attr::Reverse);
}

TEST_F(ViewerTest, DeletionAskedDeclinedAndDone) {
    SavedPictures(pictures_, {"1.bmp", "2.bmp"});
    // Declined: the file and the picture stay, the loop goes on (ESC then leaves with 0).
    EXPECT_EQ(View({key::Ret, Shifted(key::ShiftF10), 'n', key::Esc}), 0);
    EXPECT_TRUE(Exists(pictures_ + "/1.bmp"));
    EXPECT_EQ(PixelAt(300, 100), 0x20);
    // Done: the notice, then the list without the file; the only file left is deleted too, and
    // the next list finds nothing.
    EXPECT_EQ(View({key::Ret, Shifted(key::ShiftF10), 'Y', key::Space,  // 1.bmp
                    key::Ret, Shifted(key::ShiftF10), 'y', key::Space,  // 2.bmp
                    key::Space}),                                       // message 1
              -1);
    EXPECT_FALSE(Exists(pictures_ + "/1.bmp"));
    EXPECT_FALSE(Exists(pictures_ + "/2.bmp"));
    EXPECT_EQ(ScreenRow(23), "");
}

TEST_F(ViewerTest, DeletionNoticeAndTheListPositionKept) {
    SavedPictures(pictures_, {"1.bmp", "2.bmp", "3.bmp", "4.bmp", "5.bmp", "6.bmp"});
    // RET after viewing entry 5 opens the list on entry 5.
    std::vector<uint32_t> keys(5, key::Right);
    keys.push_back(key::Ret);
    keys.push_back(key::Ret);
    EXPECT_EQ(View(keys), -2);
    EXPECT_TRUE(CellAt(6, 18).attribute & attr::Reverse);  // entry 5: second row, second column
    EXPECT_FALSE(CellAt(5, 5).attribute & attr::Reverse);
    // The notice after deleting the last entry, then the list with the cursor on the new last.
    EXPECT_EQ(View({key::Left, key::Ret, Shifted(key::ShiftF10), 'Y'}), -2);
    EXPECT_EQ(ScreenRow(23), "記録FILEを消去しました  HIT ANY KEY");
    EXPECT_EQ(View({key::Left, key::Ret}), -2);  // 5 files now: wraps onto 5.bmp
    EXPECT_FALSE(Exists(pictures_ + "/6.bmp"));
    EXPECT_EQ(View({key::Left, key::Ret, Shifted(key::ShiftF10), 'Y', key::Space}), -2);
    EXPECT_TRUE(CellAt(5, 44).attribute & attr::Reverse);  // entry 3 of the 4 left
}

TEST_F(ViewerTest, UnsetVariableListsTheCurrentDirectory) {
    unsetenv("RECV_STV");
    SavedPictures(dir_, {"here.bmp"});
    EXPECT_EQ(View({key::Ret, key::Esc}), 0);
    EXPECT_EQ(PixelAt(300, 100), 0x20);
}

TEST_F(ViewerTest, AFileThatCannotBeDeletedIsNotReportedAsDeleted) {
    SavedPictures(pictures_, {"kept.bmp"});
    SetPermissions(pictures_, 0555);
    SetPermissions(dir_, 0755);
    // The permission holds only for an unprivileged process.
    int status = RunUnprivileged([&] {
        int r = View({key::Ret, Shifted(key::ShiftF10), 'Y'});
        bool refused = r == -2 && ScreenRow(23).find("消去できませんでした") != std::string::npos;
        return refused ? 0 : 1;
    });
    SetPermissions(pictures_, 0755);
    if (status < 0) GTEST_SKIP() << "cannot drop privileges";
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Exists(pictures_ + "/kept.bmp"));
}
