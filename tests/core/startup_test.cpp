// Start-up and shut-down around a short run of the whole station: everything taken over is
// given back, faulty files end the program with 255 before anything is taken.
#include "core/startup.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/clock_profile.h"
#include "core/receiver_state.h"
#include "display/keyboard.h"
#include "files/settings.h"
#include "platform/dos.h"
#include "platform/graphics.h"
#include "platform/machine.h"
#include "platform/text_screen.h"
#include "platform/timer.h"
#include "sstv/mode_table.h"
#include "support/audio.h"
#include "support/workdir.h"

namespace {
struct Vectors {
    InterruptHandler stop, timer, serial;
    bool operator==(const Vectors&) const = default;
};

Vectors Current() {
    return {DosGetVector(VectorStop), DosGetVector(VectorTimer), DosGetVector(VectorSerial)};
}

void Marker() {}

class StationRun : public ::testing::Test {
  protected:
    void SetUp() override {
        cwd_.emplace(TempDir());
        ASSERT_TRUE(cwd_->Ok());
    }
    void TearDown() override {
        MachineStop();
        cwd_.reset();
    }
    // Runs the station program on a fresh machine; -1 when the run ended without a quit.
    int Run(const std::vector<ScriptedKey>& keys, std::vector<const char*> args = {}) {
        MachineOptions o;
        o.keys = keys;
        std::string error;
        EXPECT_TRUE(MachineStart(o, error)) << error;
        // Vectors that the station must give back as it found them.
        DosSetVector(VectorStop, Marker);
        before_ = Current();
        try {
            return RunStationProgram(static_cast<int>(args.size()), args.data());
        } catch (const MachineRunEnded&) {
            return -1;
        }
    }
    std::optional<WorkingDirectory> cwd_;
    Vectors before_{};
};

TEST_F(StationRun, QuitGivesEverythingBack) {
    // Help screen away, a moment of receive standby, then ESC and RET (keys are looked at
    // between rounds of the start detection, so they come well apart).
    int status = Run({{0.05, key::Space, false}, {1.0, key::Esc, false}, {3.0, key::Ret, false}});
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(Current() == before_);
    EXPECT_EQ(InPort(port::PicMask) & 0x11, 0x11);  // IRQ0 and IRQ4 masked
    EXPECT_FALSE(GraphicsColourMode256());
    EXPECT_TRUE(TextCursorShown());
    EXPECT_TRUE(FunctionKeyRowShown());
}

TEST_F(StationRun, StopKeyIsIgnoredWhileRunning) {
    // The run ends idle in receive standby: the station's own handlers are still in place.
    EXPECT_EQ(Run({{0.05, key::Space, false}}), -1);
    EXPECT_EQ(DosGetVector(VectorStop), IgnoreStopKey);
    EXPECT_FALSE(TextCursorShown());
    EXPECT_FALSE(FunctionKeyRowShown());
    // No settings file: the station runs without a call sign.
    EXPECT_EQ(ReceiverState.NoCallSign, 1);
    EXPECT_STREQ(StationCallSign, "NOCALL");
    // No timing file: every line the standard period.
    for (int16_t m = 0; m < ModeCount; ++m)
        EXPECT_EQ(LineAdjust[m], StandardLineAdjustOf(m, ClockProfile));
}

TEST_F(StationRun, FaultyFilesEndWith255BeforeTakingAnything) {
    struct Case {
        const char* file;
        const char* content;
        const char* message;
    } cases[] = {
        {"stv_conf.dat", "SSTV_CONF\r\n", "設定ファイル(STV_CONF.DAT)が異常です！！"},
        {"stv_conf.dat", "SSTV_CONFIG_FILE\r\nJA0000\r\n", "使用できません"},
        {"stv_time.dat", "SSTV_TIME\r\n", "環境設定ファイル(STV_TIME.DAT)が異常です！！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        unlink("stv_conf.dat");
        unlink("stv_time.dat");
        std::ofstream(c.file, std::ios::binary) << c.content;
        EXPECT_EQ(Run({{0.05, key::Space, false}}, {"/x"}), 255);
        EXPECT_TRUE(Current() == before_);
        EXPECT_NE(TextScreenUtf8().find(c.message), std::string::npos) << TextScreenUtf8();
        EXPECT_TRUE(TextCursorShown());  // the cursor was never switched off
        MachineStop();
    }
}
}  // namespace
