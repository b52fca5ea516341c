#include "sstv/line_fit.h"

#include <cmath>

uint32_t LineFitChanges = 0;

namespace {
constexpr int MaxPoints = 128;  // the latest syncs: half a picture and more in every mode
// Until this many syncs agree the period stays the nominal one and only the phase follows them.
constexpr int PointsForPeriod = 6;
// A settled fit takes syncs within this many ticks of a line start. A sync farther off moves the
// line starts at once, as re-aligning would, but only for a trial: the next sync that agrees with
// it makes the move lasting (the timing jumped: audio lost on its way from a sound card, a sender
// that paused), one that agrees with the fit before undoes it (the far one was noise).
constexpr double GateTicks = 12.0;
constexpr double AgreeTicks = 3.0;
// Points farther than this from the fit are left out of it.
constexpr double OutlierTicks = 3.0;
// Senders' clocks lie within a few parts per thousand of the standard.
constexpr double MaxPeriodError = 0.004;

struct Point {
    int32_t k;
    double t;
};
Point points[MaxPoints];
int count = 0, next = 0;
double nominal = 0, start = 0, period = 0;
bool trial = false;
double trial_shift = 0;

int32_t NearestLine(double t) {
    return static_cast<int32_t>(std::floor((t - start) / period + 0.5));
}

// Least squares through the kept points, leaving out those far from a first fit; the phase alone
// until there are enough of them.
void Refit() {
    for (int pass = 0; pass < 2; ++pass) {
        double n = 0, sk = 0, st = 0, skk = 0, skt = 0;
        for (int i = 0; i < count; ++i) {
            const Point& p = points[i];
            if (pass == 1 && std::fabs(p.t - (start + p.k * period)) > OutlierTicks) continue;
            n += 1, sk += p.k, st += p.t, skk += static_cast<double>(p.k) * p.k, skt += p.k * p.t;
        }
        if (n == 0) return;
        double slope = period;
        if (n >= PointsForPeriod && n * skk - sk * sk > 0) {
            slope = (n * skt - sk * st) / (n * skk - sk * sk);
            if (std::fabs(slope / nominal - 1) > MaxPeriodError) slope = period;
        }
        period = slope;
        start = (st - period * sk) / n;
    }
}
}  // namespace

void LineFitReset(int32_t line_ticks) {
    ++LineFitChanges;
    nominal = period = line_ticks;
    start = 0;
    count = next = 0;
    trial = false;
}

bool LineFitAdd(double t) {
    ++LineFitChanges;
    double residual = t - (start + NearestLine(t) * period);
    bool far = count >= 3 && std::fabs(residual) > GateTicks;
    if (trial) {
        trial = false;
        if (far && std::fabs(residual + trial_shift) < AgreeTicks) {
            start -= trial_shift;  // the far sync was noise: back to the fit before
        } else if (!far) {
            for (int i = 0; i < count; ++i) points[i].t += trial_shift;  // the jump is real
        } else {
            start -= trial_shift;  // neither: try this one instead
            residual += trial_shift;
        }
        if (far && !trial) far = std::fabs(t - (start + NearestLine(t) * period)) > GateTicks;
    }
    if (far) {
        trial = true;
        trial_shift = residual;
        start += residual;
        return false;
    }
    points[next] = {NearestLine(t), t};
    next = (next + 1) % MaxPoints;
    if (count < MaxPoints) ++count;
    Refit();
    return true;
}

int64_t LineStart256(int32_t k) {
    return static_cast<int64_t>(std::floor((start + k * period) * 256.0));
}

double LinePeriodTicks() {
    return period;
}
