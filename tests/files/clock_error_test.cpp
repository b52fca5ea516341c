// The clock error measurement: a minute of the calendar counted in timer ticks, on audio whose
// sample clock runs exact, fast or slow against the host clock, and the template values written.
#include "files/clock_error.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "display/keyboard.h"
#include "platform/terminal.h"
#include "platform/text_screen.h"
#include "support/audio.h"
#include "support/files.h"
#include "support/headless.h"
#include "support/profile_scope.h"
#include "support/workdir.h"

namespace {
// The file as written: Shift-JIS.
std::string TemplateFile(const int16_t v[4]) {
    return Utf8ToShiftJis("SSTV_TIME_FILE;/*この行は変更禁止*/\r\n" + std::to_string(v[0]) +
                          ";/*ROBOT 36s 分周調整*/\r\n" + std::to_string(v[1]) +
                          ";/*ROBOT 72s 分周調整*/\r\n" + std::to_string(v[2]) +
                          ";/*AVT 90s 分周調整*/\r\n" + std::to_string(v[3]) +
                          ";/*SCT S1 分周調整*/\r\n");
}

class ClockErrorTest : public ::testing::Test {
  protected:
    void SetUp() override {
        cwd_.emplace(TempDir());
        ASSERT_TRUE(cwd_->Ok());
    }
    void TearDown() override { cwd_.reset(); }
    std::optional<WorkingDirectory> cwd_;
};
}  // namespace

TEST(TimingTemplate, ValuesCorrectTheErrorOnEachLineLength) {
    ProfileScope original(Profile::Original);
    struct Case {
        int16_t a, flag;
        int16_t want[4];
    } cases[] = {
        {-10, 1, {-37, -75, -93, -107}},  // timer 10 ticks fast, 2,457,600 Hz
        {10, 0, {30, 60, 75, 85}},        // 10 ticks slow, 1,996,800 Hz
        {10, 1, {37, 75, 93, 107}},
        {-10, 0, {-30, -60, -75, -85}},
        {0, 1, {0, 0, 0, 0}},
        {-1, 1, {-3, -7, -9, -10}},                // truncated toward zero
        {32767, 1, {32767, 32767, 32767, 32767}},  // beyond 16 bits: the nearest value
    };
    for (const Case& c : cases) {
        int16_t v[4];
        TimingTemplateValues(c.a, c.flag, v);
        for (int m = 0; m < 4; ++m) EXPECT_EQ(v[m], c.want[m]) << c.a << " flag " << c.flag;
    }
}

TEST_F(ClockErrorTest, MeasuresTheAudioClockAgainstTheCalendarAndWritesTheTemplate) {
    struct Case {
        uint32_t clock_hz;
        double ppm;
        int16_t flag;
        int lowest, highest;  // the error in ticks that the minute may show
    } cases[] = {
        {2457600, 0, 1, 0, 0},
        {2457600, 100, 1, 9, 10},
        {1996800, -100, 0, -10, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clock_hz << " Hz, " << c.ppm << " ppm");
        std::remove("stv_time.dat");
        MachineOptions o;
        o.input_clock_hz = c.clock_hz;
        o.audio_clock_ppm = c.ppm;
        HeadlessMachine m({{100.0, key::Ret, false}}, o);
        MeasureClockError();
        std::string screen = TextScreenUtf8();
        int16_t e = 0;
        size_t at = screen.find("クロックの誤差は約 ");
        if (c.lowest == 0) {
            EXPECT_NE(screen.find("クロックの誤差は検出できませんでした。"), std::string::npos);
            EXPECT_EQ(at, std::string::npos);
        } else {
            ASSERT_NE(at, std::string::npos) << screen;
            int ppm = std::stoi(screen.substr(at + std::string("クロックの誤差は約 ").size()));
            EXPECT_EQ(ppm % 10, 0);
            e = static_cast<int16_t>(ppm / 10);
            EXPECT_GE(e, c.lowest);
            EXPECT_LE(e, c.highest);
        }
        EXPECT_EQ(screen.find("クロックの誤差測定中"), std::string::npos);  // the banner is gone
        EXPECT_NE(screen.find("クロック誤差測定機能"), std::string::npos);
        int16_t want[4];
        TimingTemplateValues(static_cast<int16_t>(-e), c.flag, want);
        EXPECT_EQ(ReadFile("stv_time.dat"), TemplateFile(want));
    }
}

TEST_F(ClockErrorTest, OtherAnswerWritesNothingAndAFailedCreateIsShown) {
    {
        HeadlessMachine m({{100.0, 'n', false}});
        MeasureClockError();
        std::ifstream f("stv_time.dat");
        EXPECT_FALSE(f.good());
    }
    ASSERT_EQ(mkdir("stv_time.dat", 0755), 0);  // cannot be replaced by a file
    HeadlessMachine m;                          // no key: the run ends in the message's wait
    int16_t result = 0;
    try {
        result = WriteTimingTemplate(-10, 1);
    } catch (const MachineRunEnded&) {
        result = -2;
    }
    EXPECT_EQ(result, -2);
    EXPECT_EQ(ScreenRow(23), "ｴﾗｰ0 記録ファイルを作成できません  HIT ANY KEY");
}
