// libFuzzer target: hostile audio through the whole input path. The input is a recording that
// libsndfile opens (WAV, FLAC, AIFF, AU, ... whatever its header claims) or raw 16-bit PCM on
// standard input; the front end turns it into edges, the edge capture latches them, and the
// station's reception (start detection, VIS, line loop) runs on them until the input ends.
// Any input must end in a refusal with a message or a finished run, never in an access outside
// a buffer, undefined arithmetic or a run that does not end.
//
// Input layout: byte 0 chooses the way in (bit 0: raw stdin instead of a file; bit 1: the
// 1,996,800 Hz timer clock), byte 1 the raw sample rate from a table; the rest is the recording.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/batch_reception.h"
#include "core/receiver_state.h"
#include "display/keyboard.h"
#include "fuzz_machine.h"
#include "platform/machine.h"
#include "sstv/receive.h"
#include "sstv/start_detect.h"

namespace {
std::string path;

// Inside, at and outside the accepted range of 8000 ... 192000 Hz.
constexpr int RawRatesHz[] = {8000, 11025, 16000, 44100, 48000, 192000, 7999, 192001};

void ReceiveUntilInputEnds() {
    PrepareBatchReception(1, key::Esc);
    for (;;) {
        PrepareReception();
        ReceiverState.StandbyFlag = 1;
        if (WaitForStartSignal() == 0 || MachineInputEnded()) return;
        AlignedThisLine = 0;
        if (ReceiveLines(ReceiveEntry::Begin) == ReceiveResult::KeyAtLineEnd) return;
    }
}
}  // namespace

// libsndfile's Ogg Vorbis opener leaves a vorbis_info block behind when it refuses a broken
// stream; sf_open gives no handle then, so nothing of ours can free it.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libvorbis.so\n";
}
extern "C" const char* __lsan_default_options() {
    return "print_suppressions=0";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (path.empty()) {
        path = StartFuzzMachine() + "/in";
        MachineStop();
    }
    if (size < 2) return 0;
    const bool raw = data[0] & 1;
    WriteFuzzInput(path, data + 2, size - 2);

    MachineOptions o;
    o.headless = true;
    o.pacing = Pacing::Free;
    o.end_when_idle = true;
    o.input_clock_hz = data[0] & 2 ? 1996800 : 2457600;
    o.raw_rate_hz = RawRatesHz[data[1] % (sizeof RawRatesHz / sizeof RawRatesHz[0])];
    if (raw) {
        if (!std::freopen(path.c_str(), "rb", stdin)) std::abort();
        o.audio_in = "-";
    } else {
        o.audio_in = path;
    }
    std::string error;
    if (!MachineStart(o, error)) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    try {
        ReceiveUntilInputEnds();
    } catch (const MachineRunEnded&) {
        // the input ended while the station waited for a key
    }
    MachineStop();
    return 0;
}
