// 8253 interval timer: counter 0 is the sample clock (mode 3, IRQ0); counter 2 counts signal
// intervals for the edge handler (mode 0) or makes the transmit tone (mode 3).
#include "platform/devices.h"
#include "platform/machine.h"
#include "platform/timer.h"

namespace {
struct Counter {
    uint8_t mode = 0;
    uint8_t rw = 3;           // 3: low byte then high byte
    bool write_high = false;  // next write is the high byte
    uint8_t low = 0;
    bool read_high = false;
    bool latched = false;
    uint16_t latch = 0;
    bool armed = false;  // a count was written since the control word
};

// What counter 2 delivers between two edges, and why the station then reads true hertz.
//
// The station computes FrequencyNumerator / (NOT LatchedCount), the numerator being 98.46 % of
// the input clock: the real edge handler restarts the count only after its latch and reload, a
// little after the edge, and the constant was tuned to make up for the counts lost there. Here
// the edge handler runs at the edge itself, so the counter measures from edge to edge. In
// interval mode (mode 0) counter 2 therefore advances at exactly FrequencyNumerator counts per
// second: a cycle of T seconds leaves FrequencyNumerator * T counts, and the division gives 1/T.
//
// The count is whole. The counter starts at its reload, and the fraction of a count at the latch
// is rounded up from 0.69 rather than from 0.5: the station's division truncates, which lowers a
// reading by up to 1 Hz, and this split balances the two roundings, so that every tone of
// 1100 ... 2300 Hz reads within 2 Hz on both clocks.
constexpr int64_t RoundUpFromThousandths = 1000 - 310;

struct Pit {
    uint32_t clock_hz = 2457600;
    Counter c0, c2;
    // Counter 0: the period in force and the one taken at the next reload (its next tick is
    // pit_state::next_tick_sub).
    uint32_t c0_period = 0, c0_pending = 0;
    // Counter 2 in mode 0: loaded value and the time of loading.
    uint16_t c2_load = 0;
    int64_t c2_load_sub = 0;
    // Rate of counter 2 in interval mode, cal_num / cal_den of the input clock (see Counter2Value).
    int64_t cal_num = 1, cal_den = 1;
    // For Counter2Value's 64-bit path: the longest span it takes, and the numerator
    // dt * fast_scale + fast_offset divided by a multiplication with fast_magic and a shift of
    // the product's high word.
    int64_t fast_dt_limit = 0, fast_scale = 1000, fast_offset = 0;
    uint64_t fast_magic = 1;
    int fast_shift = 0;
} pit;
}  // namespace

namespace pit_state {
int64_t next_tick_sub = Never;
}
using pit_state::next_tick_sub;

namespace {

void Counter2RateChanged() {
    pit.fast_dt_limit = (int64_t{1} << 62) / (pit.cal_num * 1000);
    pit.fast_scale = pit.cal_num * 1000;
    pit.fast_offset = (pit.cal_den << SubBits) * (1000 - RoundUpFromThousandths);
    // Every numerator of the fast path lies below 2^63 (a span under the limit, plus an offset of
    // under 2^50). For those, m = ceil(2^(63 + l) / d) with 2^l >= d gives the exact quotient as
    // (n * m) >> (63 + l), and m fits in 64 bits. The divisor exceeds 2, so l >= 1 and the
    // quotient is the product's high word shifted by l - 1.
    const auto divisor = static_cast<uint64_t>((pit.cal_den << SubBits) * 1000);
    int l = 0;
    while ((uint64_t{1} << l) < divisor) ++l;
    using u128 = unsigned __int128;
    pit.fast_shift = l - 1;
    pit.fast_magic = static_cast<uint64_t>(((u128{1} << (63 + l)) + divisor - 1) / divisor);
}

uint32_t CountOf(uint16_t value) {
    return value ? value : 65536;
}

// Counts of counter 2 elapsed over a span the fast path does not take (negative or long): the
// same arithmetic in 128 bits. Apart, so that the fast path saves no registers for it.
[[gnu::noinline]] int64_t ElapsedOverLongSpan(int64_t dt) {
    __int128 den = static_cast<__int128>(pit.cal_den) << SubBits;
    return static_cast<int64_t>(
        (static_cast<__int128>(dt) * pit.cal_num * 1000 + den * (1000 - RoundUpFromThousandths)) /
        (den * 1000));
}

inline uint16_t Counter2Value() {
    if (pit.c2.mode == 3) return pit.c2_load;
    int64_t dt = MachineNowSub() - pit.c2_load_sub;
    // A signal cycle's span keeps the numerator within 64 bits (the same arithmetic, exactly),
    // and its quotient costs a multiplication instead of a division at every edge.
    if (static_cast<uint64_t>(dt) < static_cast<uint64_t>(pit.fast_dt_limit)) {
        auto num = static_cast<uint64_t>(dt * pit.fast_scale + pit.fast_offset);
        auto high =
            static_cast<uint64_t>((static_cast<unsigned __int128>(num) * pit.fast_magic) >> 64);
        uint64_t elapsed = high >> pit.fast_shift;
        return static_cast<uint16_t>(pit.c2_load - elapsed);
    }
    return static_cast<uint16_t>(pit.c2_load - ElapsedOverLongSpan(dt));
}

void Counter0Written(uint16_t value) {
    uint32_t count = CountOf(value);
    if (next_tick_sub == Never || !pit.c0.armed) {
        // First count after a control word: the counter starts now.
        pit.c0_period = pit.c0_pending = count;
        next_tick_sub = MachineNowSub() + int64_t{count} * SubPerCount;
    } else {
        pit.c0_pending = count;  // taken at the next reload
    }
    pit.c0.armed = true;
}

void Counter2Written(uint16_t value) {
    const int64_t now = MachineNowSub();
    pit.c2_load = value;
    pit.c2_load_sub = now;
    pit.c2.armed = true;
    if (pit.c2.mode == 3) {
        double hz = static_cast<double>(pit.clock_hz) / CountOf(value);
        ToneOutputFrequency(now, hz);
    }
}

// The writer is a template argument so that each counter's own is called directly (this runs
// twice at every signal edge).
template <void (*Written)(uint16_t)>
void WriteCount(Counter& c, uint8_t value) {
    switch (c.rw) {
        case 1:
            Written(value);
            break;
        case 2:
            Written(static_cast<uint16_t>(value << 8));
            break;
        default:
            if (!c.write_high) {
                c.low = value;
                c.write_high = true;
            } else {
                c.write_high = false;
                Written(static_cast<uint16_t>(c.low | (value << 8)));
            }
    }
}

uint8_t ReadCount(Counter& c, uint16_t current) {
    uint16_t v = c.latched ? c.latch : current;
    uint8_t out;
    if (c.rw == 1)
        out = v & 0xFF;
    else if (c.rw == 2)
        out = v >> 8;
    else {
        out = c.read_high ? v >> 8 : v & 0xFF;
        c.read_high = !c.read_high;
        if (c.read_high) return out;
    }
    c.latched = false;
    return out;
}

void ControlWord(uint8_t value) {
    int sel = value >> 6;
    if (sel == 1 || sel == 3) return;  // counter 1 (the speaker/serial clock here) is not used
    Counter& c = sel == 0 ? pit.c0 : pit.c2;
    uint8_t rw = (value >> 4) & 3;
    if (rw == 0) {  // latch command
        c.latch = sel == 0 ? 0 : Counter2Value();
        c.latched = true;
        c.read_high = false;
        return;
    }
    uint8_t old_mode = c.mode;
    c.rw = rw;
    c.mode = (value >> 1) & 7;
    if (c.mode > 5) c.mode -= 4;  // modes 6 and 7 are 2 and 3
    c.write_high = false;
    c.read_high = false;
    c.latched = false;
    c.armed = false;
    if (sel == 0) {
        next_tick_sub = Never;  // stopped until the count is written
    } else if (old_mode == 3 && c.mode != 3) {
        ToneOutputStop(MachineNowSub());
    } else if (c.mode == 3 && old_mode == 3) {
        // Re-programming square wave mode: the tone keeps its output until a count arrives.
    }
}
}  // namespace

void PitReset(uint32_t input_clock_hz) {
    pit = Pit{};
    next_tick_sub = Never;
    pit.clock_hz = input_clock_hz;
    if (input_clock_hz == 1996800) {
        pit.cal_num = 1966000;
        pit.cal_den = 1996800;
    } else {
        pit.cal_num = 2420000;
        pit.cal_den = 2457600;
    }
    Counter2RateChanged();
}

void PitCountEdgesFourTimesFaster(bool faster) {
    pit.cal_num = (pit.clock_hz == 1996800 ? 1966000 : 2420000) * (faster ? FineEdgesPerCycle : 1);
    Counter2RateChanged();
}

uint32_t TimerInputClockHz() {
    return pit.clock_hz;
}

void PitOut(uint16_t p, uint8_t value) {
    if (p == port::Counter2)
        WriteCount<Counter2Written>(pit.c2, value);
    else if (p == port::TimerControl)
        ControlWord(value);
    else if (p == port::Counter0)
        WriteCount<Counter0Written>(pit.c0, value);
}

uint8_t PitIn(uint16_t p) {
    if (p == port::SystemPortB) return pit.clock_hz == 1996800 ? 0x20 : 0x00;
    // A latched count is read as it was: the present one is worked out only when it is read.
    if (p == port::Counter2) return ReadCount(pit.c2, pit.c2.latched ? 0 : Counter2Value());
    if (p == port::Counter0) return ReadCount(pit.c0, 0);
    return 0xFF;
}

void PitTickDone() {
    pit.c0_period = pit.c0_pending;
    next_tick_sub += int64_t{pit.c0_period} * SubPerCount;
}

namespace {
// The capture in interval mode: the count now, and the restart from FFFFh.
uint16_t CaptureAndRestart() {
    uint16_t count = Counter2Value();
    pit.c2_load = 0xFFFF;
    pit.c2_load_sub = MachineNowSub();
    pit.c2.armed = true;
    return count;
}
[[gnu::noinline]] uint16_t CaptureOverLongSpan() {
    return CaptureAndRestart();
}
}  // namespace

uint16_t PitCaptureCounter2() {
    if (pit.c2.mode != 0) return Counter2Value();
    // The span since the last edge mostly takes the fast path: then nothing here calls out.
    int64_t dt = MachineNowSub() - pit.c2_load_sub;
    if (static_cast<uint64_t>(dt) >= static_cast<uint64_t>(pit.fast_dt_limit))
        return CaptureOverLongSpan();
    return CaptureAndRestart();
}

bool PitToneActive() {
    return pit.c2.mode == 3 && pit.c2.armed;
}
