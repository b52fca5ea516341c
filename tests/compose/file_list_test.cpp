// The picture file list: the text-cell operations, the page rules, the names as the console shows
// them, and whole selections driven by keys over real directories.
#include "compose/file_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compose_support.h"
#include "display/console.h"
#include "display/keyboard.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"

namespace {
// Cells are collected row by row from zero-based coordinates, so the cell at one-based row r and
// column c has index (r - 1) * 80 + c - 1, which the framing test relies on.
std::vector<TextCell> AllCells() {
    std::vector<TextCell> cells;
    for (int r = 0; r < TextRows; ++r)
        for (int c = 0; c < TextColumns; ++c) cells.push_back(TextCellAt(r, c));
    return cells;
}

// The loop runs over the length of `a`, so `b` must be at least as long; here both come from
// AllCells. Code and attribute both count, so a change of colour alone is a difference.
bool SameCells(const std::vector<TextCell>& a, const std::vector<TextCell>& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].code != b[i].code || a[i].attribute != b[i].attribute) return false;
    return true;
}

// A screen with text, a double-byte character and several attributes in it.
void BusyScreen() {
    // 31 + r % 7 cycles through the colour codes 31 to 37: row 6 gets 37, row 7 gets 31.
    // Neighbouring rows thus differ in attribute as well as in number, and a restore that shifts a
    // row or loses attributes is noticed.
    for (int r = 1; r <= 25; ++r) {
        MoveCursor(1, r);
        Print("\x1b[%dmrow %02d %s --------------------------------------", 31 + r % 7, r,
              Sjis("日本語ﾃｷｽﾄ"));
    }
    // Row 25 leaves colour 35 set (25 % 7 is 4); without this reset, later console output would
    // inherit it.
    PrintRaw("\x1b[m");
}

// Each file holds a single byte, so the tests that list these files depend on names and not on
// picture content. The returned path ends in a backslash, the form the tests hand to
// SelectPictureFile.
std::string Dir(const std::string& base, const std::vector<std::string>& files) {
    std::string d = base + "/pics";
    MakeDirectory(d);
    for (const std::string& f : files) WriteBytes(d + "/" + f, "x");
    return d + "\\";
}
}  // namespace

using FileListTest = ComposeTest;

TEST_F(FileListTest, CellsAreSavedRestoredFilledAndFramed) {
    Start();
    BusyScreen();
    std::vector<TextCell> before = AllCells();
    // Three bytes per cell, enough for a whole screen. The window area of 56 by 7 cells takes 1176
    // of the 6000 bytes.
    uint8_t saved[80 * 25 * 3];
    // Corners are passed as column, row, while CellAt takes the row first: the top-left corner 3,
    // 4 is CellAt(4, 3).
    SaveTextArea(3, 4, 58, 10, saved);
    // The layout: code low, code high, attribute, from the top-left cell on.
    TextCell first = CellAt(4, 3);
    EXPECT_EQ(saved[0], first.code & 0xFF);
    EXPECT_EQ(saved[1], first.code >> 8);
    EXPECT_EQ(saved[2], first.attribute);

    FillTextArea(3, 4, 58, 10, 0xE1);
    // The ring lies one cell outside the rectangle given: columns 5 to 56 and rows 5 to 9 put it
    // on columns 4 and 57 and rows 4 and 10. It comes after the fill because it overwrites filled
    // cells.
    FrameTextArea(5, 5, 56, 9, 0x84);
    // The scan reaches one cell beyond the filled area on each side, so a fill or frame that runs
    // over its edge is caught.
    for (int r = 3; r <= 11; ++r)
        for (int c = 2; c <= 59; ++c) {
            TextCell cell = CellAt(r, c);
            bool ring = ((r == 4 || r == 10) && c >= 4 && c <= 57) ||
                        ((c == 4 || c == 57) && r >= 5 && r <= 9);
            // This also holds for ring cells, so the ring has to be tested first. Row 4, column 3
            // is filled only; row 4, column 4 is ring.
            bool filled = r >= 4 && r <= 10 && c >= 3 && c <= 58;
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            if (ring) {
                EXPECT_EQ(cell.code, 0x20);
                EXPECT_EQ(cell.attribute, 0x84);
            } else if (filled) {
                EXPECT_EQ(cell.code, 0);
                EXPECT_EQ(cell.attribute, 0xE1);
            } else {
                // Only the code is compared here; the whole-screen comparison after the restore
                // takes in the attributes too.
                EXPECT_EQ(cell.code, before[(r - 1) * 80 + c - 1].code);
            }
        }
    RestoreTextArea(3, 4, 58, 10, saved);
    EXPECT_TRUE(SameCells(AllCells(), before));

    // A whole row, as the viewer and the menu keep row 25.
    SaveTextArea(1, 25, 80, 25, saved);
    // Clearing the row makes the comparison below depend on the restore having written it back.
    ClearRow(25);
    RestoreTextArea(1, 25, 80, 25, saved);
    EXPECT_TRUE(SameCells(AllCells(), before));
}

// Entries stand four to a row, twenty to a page. Positions below 20 keep the first page; from
// there on the top is the row holding position - 1. So 20 gives 19 / 4 * 4 = 16 and appears on the
// second row, while 21 and 24 both give 20 and appear on the first.
TEST(FileListPage, StartsOnTheRowBeforeTheRememberedEntry) {
    struct Case {
        int32_t position, top;
    } cases[] = {{0, 0}, {19, 0}, {20, 16}, {21, 20}, {24, 20}, {25, 24}, {29, 28}};
    for (const Case& c : cases) {
        int32_t top, end;
        ListPageFor(c.position, top, end);
        EXPECT_EQ(top, c.top) << c.position;
        // The end is not cut to the length of the list, which ListPageFor is not given; it may lie
        // past the last entry.
        EXPECT_EQ(end, c.top + 20) << c.position;
    }
}

// ListMove changes the index and the page bounds in place. Left and right wrap in the lists that
// fit one page (5 files) but stop at the ends of longer ones (21 or 30). Leaving the page scrolls
// by one row: with 21 files, right from 19 reaches 20, so the page 0 to 20 becomes 4 to 24. Down
// from 17 would land on 21, which does not exist, and takes 20 instead.
TEST(FileListPage, CursorMovesWrapsAndScrolls) {
    struct Case {
        const char* what;
        int32_t count, i, top;
        std::vector<uint16_t> keys;
        int32_t want_i, want_top;
    } cases[] = {
        {"one file: right wraps to itself", 1, 0, 0, {key::Right}, 0, 0},
        {"one file: down does not move", 1, 0, 0, {key::Down}, 0, 0},
        {"one file: left wraps", 1, 0, 0, {key::Left}, 0, 0},
        {"short list wraps at the end", 5, 4, 0, {key::Right}, 0, 0},
        {"short list wraps at the start", 5, 0, 0, {key::Left}, 4, 0},
        {"long list stops at the start", 30, 0, 0, {key::Left}, 0, 0},
        {"21 files: right from 19 scrolls a row", 21, 19, 0, {key::Right}, 20, 4},
        {"21 files: right on the last stays", 21, 19, 0, {key::Right, key::Right}, 20, 4},
        {"21 files: down onto the short row takes the last", 21, 17, 0, {key::Down}, 20, 4},
        {"21 files: down from the last row does nothing", 21, 20, 4, {key::Down}, 20, 4},
        {"up on the first row does nothing", 21, 2, 0, {key::Up}, 2, 0},
        {"up above the page scrolls back", 30, 16, 16, {key::Up}, 12, 12},
        {"left above the page scrolls back", 30, 16, 16, {key::Left}, 15, 12},
        {"other keys change nothing", 30, 7, 0, {key::Ret, 'a', key::F1}, 7, 0},
    };
    for (const Case& c : cases) {
        // The three values carry over from key to key within a case, as they would while the
        // window is open.
        int32_t i = c.i, top = c.top, end = c.top + 20;
        for (uint16_t k : c.keys) ListMove(k, c.count, i, top, end);
        EXPECT_EQ(i, c.want_i) << c.what;
        EXPECT_EQ(top, c.want_top) << c.what;
        EXPECT_EQ(end, c.want_top + 20) << c.what;
    }
}

TEST(FileListNames, ShownInTwelveColumnsOfTheConsolesCharacters) {
    struct Case {
        const char* host;
        const char* shown;  // UTF-8 of the Shift-JIS shown
    } cases[] = {
        {"A.BMP", "A.BMP       "},
        {"05191432.bmp", "05191432.bmp"},
        {"a_long_holiday_picture.bmp", "a_long_holid"},
        {"日本語の名前です.bmp", "日本語の名前"},  // six double-byte characters fill it
        {"x日本語の名前.bmp", "x日本語の名 "},     // the sixth would need columns 12 and 13
        {"ｶﾀｶﾅ.bmp", "ｶﾀｶﾅ.bmp    "},              // half-width: one column each
        {"\x1b[2J.bmp", "?[2J.bmp    "},           // a control character acts on nothing
        {"caf\xe9.bmp", "caf?.bmp    "},           // Latin-1 bytes are not UTF-8
        {"\xf0\x9f\x98\x80.bmp", "?.bmp       "},  // no Shift-JIS code
    };
    for (const Case& c : cases) {
        // Twelve bytes and the terminator are enough, because a double-byte character takes two
        // columns as well as two bytes.
        char out[13];
        ListDisplayName(c.host, out);
        EXPECT_EQ(ShiftJisToUtf8(out), c.shown) << c.host;
        int columns = 0;
        for (size_t i = 0; out[i]; ++i) {
            uint8_t b = static_cast<uint8_t>(out[i]);
            // These are the Shift-JIS lead byte ranges. Half-width katakana lie between them, at
            // A1h to DFh, and count as one column.
            bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
            columns += lead ? 2 : 1;
            // The second byte is skipped because its value can itself look like a lead byte or a
            // plain character and would be counted again.
            if (lead) ++i;
        }
        EXPECT_EQ(columns, 12) << c.host;
    }
}

TEST_F(FileListTest, WindowListsOrdinaryBmpFilesInNameOrder) {
    std::string d = Dir(dir_, {"b.bmp", "A.BMP", "c.Bmp", "notes.txt", "x.bmp.txt"});
    MakeDirectory(dir_ + "/pics/dir.bmp");  // not an ordinary file
    Start();  // no key: the run ends while the window waits, leaving it on the screen
    FileListTitle = 1;
    int16_t position = 0;
    EXPECT_FALSE(Completes([&] { SelectPictureFile(d.c_str(), "*.bmp", position); }));
    EXPECT_NE(ScreenRow(4).find("送信画像データの選択    ｷｬﾝｾﾙ:ESC"), std::string::npos);
    EXPECT_EQ(CellAt(4, 13).attribute & 0xE4, 0x84);  // green reverse
    std::string row5 = ScreenRow(5);
    // String offsets are columns less one as long as the row holds single-byte characters. Twelve
    // name columns and a space make a step of 13, so the entries start at offsets 4, 17 and 30.
    EXPECT_EQ(row5.substr(4, 12), "A.BMP       ");
    EXPECT_EQ(row5.substr(17, 12), "b.bmp       ");
    // The row string carries no trailing blanks, so the last name appears without its padding, and
    // a fourth entry would show up here.
    EXPECT_EQ(row5.substr(30), "c.Bmp");
    EXPECT_EQ(ScreenRow(6).find("bmp"), std::string::npos);
    // The highlight covers the 12 columns of the entry, not the separating space.
    for (int c = 5; c <= 16; ++c) EXPECT_TRUE(CellAt(5, c).attribute & attr::Reverse) << c;
    EXPECT_FALSE(CellAt(5, 17).attribute & attr::Reverse);
    EXPECT_FALSE(CellAt(5, 18).attribute & attr::Reverse);
    // The frame survives the entries of the last column.
    for (int r = 5; r <= 9; ++r) {
        // The fourth entry of a row starts at column 5 + 3 * 13 = 44 and ends at 55; with its
        // separating space at 56, it comes right up to the frame at 57.
        EXPECT_EQ(CellAt(r, 4).attribute, 0x84) << r;
        EXPECT_EQ(CellAt(r, 57).attribute, 0x84) << r;
    }
}

TEST_F(FileListTest, ChoiceGivesTheRealNameAndEscLeavesTheScreenAsItWas) {
    const std::string long_name = "2025 holiday at the lake ｶﾒﾗ.BMP";
    std::string d = Dir(dir_, {"b.bmp", long_name, "c.bmp"});
    // One script serves all three selections: RET ends the first, two rights and RET the second,
    // ESC the third.
    Start(Keys({key::Ret, key::Right, key::Right, key::Ret, key::Esc}));
    BusyScreen();
    std::vector<TextCell> before = AllCells();
    int16_t position = 0;
    FileChoice a = SelectPictureFile(d.c_str(), "*.bmp", position);
    ASSERT_EQ(a.outcome, FileOutcome::Chosen);
    EXPECT_EQ(std::string(a.name), long_name);  // "2" sorts before "b"
    EXPECT_EQ(position, 0);
    EXPECT_TRUE(SameCells(AllCells(), before));
    // The position left by the first choice is where the cursor starts, so two rights lead from
    // entry 0 to entry 2.
    FileChoice b = SelectPictureFile(d.c_str(), "*.bmp", position);
    ASSERT_EQ(b.outcome, FileOutcome::Chosen);
    EXPECT_EQ(std::string(b.name), "c.bmp");
    EXPECT_EQ(position, 2);
    FileChoice c = SelectPictureFile(d.c_str(), "*.bmp", position);
    EXPECT_EQ(c.outcome, FileOutcome::Cancelled);
    EXPECT_EQ(position, 2);
    EXPECT_TRUE(SameCells(AllCells(), before));
}

TEST_F(FileListTest, RememberedPositionPastTheEndComesBackToTheLastEntry) {
    std::string d = Dir(dir_, {"1.bmp", "2.bmp", "3.bmp"});
    Start(Keys({key::Ret}));
    // Three files have indexes 0 to 2. RET is the first key, so the entry chosen is the one the
    // position was brought back to.
    int16_t position = 7;
    FileChoice c = SelectPictureFile(d.c_str(), "*.bmp", position);
    ASSERT_EQ(c.outcome, FileOutcome::Chosen);
    EXPECT_EQ(std::string(c.name), "3.bmp");
    EXPECT_EQ(position, 2);
}

TEST_F(FileListTest, ThirtyFilesFromPositionTwentyShowEntrySixteenFirst) {
    std::vector<std::string> names;
    // Numbers from 100 to 129 have the same width, so name order is number order and entry i is
    // p(100 + i).
    for (int i = 0; i < 30; ++i)
        names.push_back(std::string("p").append(std::to_string(100 + i)).append(".bmp"));
    std::string d = Dir(dir_, names);
    Start();
    int16_t position = 20;
    EXPECT_FALSE(Completes([&] { SelectPictureFile(d.c_str(), "*.bmp", position); }));
    EXPECT_EQ(ScreenRow(5).substr(4, 8), "p116.bmp");
    EXPECT_EQ(ScreenRow(6).substr(4, 8), "p120.bmp");
    EXPECT_TRUE(CellAt(6, 5).attribute & attr::Reverse);  // the cursor: second row, first entry
    EXPECT_FALSE(CellAt(5, 5).attribute & attr::Reverse);
    EXPECT_EQ(ScreenRow(8).substr(4, 8), "p128.bmp");
    EXPECT_EQ(ScreenRow(9).find("bmp"), std::string::npos);  // entries 30 ... 35 blank
}

TEST_F(FileListTest, TwentyOneFilesScrollOneRowAndShowBlanksPastTheEnd) {
    std::vector<std::string> names;
    for (int i = 0; i < 21; ++i)
        names.push_back(std::string("f").append(std::to_string(10 + i)).append(".bmp"));
    std::string d = Dir(dir_, names);
    // Nineteen presses reach entry 19, the last place of the first page. The twentieth moves the
    // top to 4, so row 5 begins with f14 and row 9 with f30.
    std::vector<uint32_t> keys(20, key::Right);  // to entry 20, scrolling at the 20th press
    Start(Keys(keys));
    int16_t position = 0;
    EXPECT_FALSE(Completes([&] { SelectPictureFile(d.c_str(), "*.bmp", position); }));
    EXPECT_EQ(ScreenRow(5).substr(4, 7), "f14.bmp");
    EXPECT_EQ(ScreenRow(9).substr(4, 7), "f30.bmp");
    EXPECT_TRUE(CellAt(9, 5).attribute & attr::Reverse);
    // The search starts behind the first name, which ends at offset 10, so only a further entry in
    // the row could match.
    EXPECT_EQ(ScreenRow(9).find("bmp", 12), std::string::npos);  // entries 21 ... 23 blank
}

TEST_F(FileListTest, NoFilesShowsMessageOneAndClearsTheScreen) {
    std::string d = Dir(dir_, {"a.txt"});
    // A directory without a match and a directory that does not exist must end alike. Each round
    // starts a new machine, with a SPACE to answer the message.
    for (std::string where : {d, dir_ + "/missing\\"}) {
        Start(Keys({key::Space}));
        BusyScreen();
        int16_t position = 0;
        FileChoice c = SelectPictureFile(where.c_str(), "*.bmp", position);
        EXPECT_EQ(c.outcome, FileOutcome::NoFiles) << where;
        // Unlike a cancelled selection, this one does not bring the earlier text back: the screen
        // is blank afterwards.
        EXPECT_EQ(TextScreenUtf8().find_first_not_of("\n "), std::string::npos) << where;
    }
    // With no key in the script the run ends at the wait, and the message can still be read from
    // row 23.
    Start();
    int16_t position = 0;
    EXPECT_FALSE(Completes([&] { SelectPictureFile(d.c_str(), "*.bmp", position); }));
    EXPECT_EQ(ScreenRow(23), "ｴﾗｰ1 記録ファイルが有りません  HIT ANY KEY");
}

TEST_F(FileListTest, ADirectoryTooLongForTheStationFindsNothing) {
    Start(Keys({key::Space}));
    int16_t position = 0;
    EXPECT_EQ(SelectPictureFile("", "*.bmp", position).outcome, FileOutcome::NoFiles);
}

TEST_F(FileListTest, SeveralPatternsAreListedTogetherByName) {
    std::string d = Dir(dir_, {"b.png", "a.bmp", "c.BMP", "d.txt", "e.PNG"});
    // Four names match, whatever the case of their extensions, so three rights from 0 reach the
    // last one. If d.txt were listed, it would stand at index 3 instead.
    Start(Keys({key::Right, key::Right, key::Right, key::Ret}));
    int16_t position = 0;
    FileChoice c = SelectPictureFile(d.c_str(), {"*.bmp", "*.png"}, position);
    ASSERT_EQ(c.outcome, FileOutcome::Chosen);
    EXPECT_EQ(std::string(c.name), "e.PNG");  // a.bmp b.png c.BMP e.PNG
    EXPECT_EQ(position, 3);
}
