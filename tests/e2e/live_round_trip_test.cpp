// A picture through sound devices in real time: `tevano send` plays it into a null sink while
// `tevano receive` listens to the sink's monitor at the same time; the received picture must
// match the plane that was sent. Needs a PulseAudio server (scripts/test starts one) and about
// 40 s; skips without a server.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/audio.h"
#include "support/files.h"
#include "support/null_sink.h"
#include "support/picture.h"

namespace {}  // namespace

TEST(LiveRoundTrip, PictureSentToASinkIsReceivedFromItsMonitor) {
    if (!PulseServerReachable())
        GTEST_SKIP() << "no PulseAudio server (scripts/test starts one with a null sink)";
    std::string picture = SharedPicture();
    if (picture.empty()) GTEST_SKIP() << "no shared test picture";
    NullSink sink("roundtrip");
    ASSERT_TRUE(sink.Ok());
    std::string dir = TempDir(), log = dir + "/receive.log", shot = dir + "/plane.png";

    std::string bin = TEVANO_BINARY;
    int receiver = std::atoi(ShellOutput("cd " + dir + " && exec " + bin + " receive --format bmp '" +
                                         sink.CaptureDevice() + "' -o " + dir + " > " + log +
                                         " 2>&1 & echo $!")
                                 .c_str());
    ASSERT_GT(receiver, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the capture is running

    std::string sent =
        ShellOutput("cd " + dir + " && " + bin + " send " + picture + " --mode r36 --audio-out '" +
                    sink.PlaybackDevice() + "' --pacing realtime --call JA1ABC --screenshot " +
                    shot + " 2>&1; echo status=$?");
    // The last lines need the receiver to catch up with the device; then it writes the file.
    std::string received;
    for (int i = 0; i < 100 && received.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::string out = ReadFile(log);
        size_t at = out.find(dir + "/");
        if (at != std::string::npos && out.find(".bmp", at) != std::string::npos)
            received = out.substr(at, out.find(".bmp", at) + 4 - at);
    }
    ::kill(receiver, SIGTERM);
    ::waitpid(receiver, nullptr, 0);
    EXPECT_NE(sent.find("status=0"), std::string::npos) << sent;
    ASSERT_FALSE(received.empty()) << "nothing received:\n" << ReadFile(log) << "\nsend:\n" << sent;
    EXPECT_NE(received.find("r36"), std::string::npos) << received;

    RgbPicture screen, decoded;
    ASSERT_TRUE(ReadPngRgb(shot, screen));
    ASSERT_TRUE(ReadBmpRgb(received, decoded));
    ASSERT_GE(decoded.height, 240);
    PsnrResult p =
        BestShiftPsnr(Crop(decoded, 0, 0, 320, 240), Crop(screen, 160, 48, 320, 240), 2, 1);
    std::printf("    live Robot 36: %.2f dB at (%+d, %+d)\n", p.db, p.dx, p.dy);
    // As good as from a file: the sound path adds no loss, no slant, no lost line.
    EXPECT_GE(p.db, 17.0);
    EXPECT_EQ(p.dy, 0);
}

// `receive` listening to a device that goes away in the middle of a picture: what came so far is
// saved as a cut-off picture, the loss is said, and the run ends with status 2.
TEST(LiveRoundTrip, ReceiveKeepsThePictureOfALostDevice) {
    if (!PulseServerReachable())
        GTEST_SKIP() << "no PulseAudio server (scripts/test starts one with a null sink)";
    std::string picture = SharedPicture();
    if (picture.empty()) GTEST_SKIP() << "no shared test picture";
    NullSink sink("lost");
    ASSERT_TRUE(sink.Ok());
    std::string dir = TempDir(), log = dir + "/receive.log";
    std::string bin = TEVANO_BINARY;
    ShellOutput("cd " + dir + " && (" + bin + " receive --format bmp '" + sink.CaptureDevice() + "' -o " + dir +
                " > " + log + " 2>&1; echo status=$? >> " + log + ") > /dev/null 2>&1 &");
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ShellOutput("cd " + dir + " && (" + bin + " send " + picture + " --mode r36 --audio-out '" +
                sink.PlaybackDevice() +
                "' --pacing realtime --call JA1ABC > send.log 2>&1 &) > /dev/null 2>&1");
    std::this_thread::sleep_for(std::chrono::seconds(10));
    sink.Unload();
    std::string out;
    for (int i = 0; i < 100 && out.find("status=") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        out = ReadFile(log);
    }
    EXPECT_NE(out.find("status=2"), std::string::npos) << out;
    EXPECT_NE(out.find("capture device lost: "), std::string::npos) << out;
    EXPECT_NE(out.find("the capture device was lost"), std::string::npos) << out;
    size_t at = out.find(dir + "/");
    ASSERT_NE(at, std::string::npos) << out;
    RgbPicture decoded;
    ASSERT_TRUE(ReadBmpRgb(out.substr(at, out.find(".bmp", at) + 4 - at), decoded));
    EXPECT_EQ(decoded.height, 240);  // saved whole, the rows not received black
}
