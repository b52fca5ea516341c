// Reception speed and memory: `tevano receive` over a Robot 36 recording at 48 kHz, its CPU time
// as a multiple of real time on one core; then over a one-hour recording (the same recording over
// and over), its time and peak resident memory.
//
//   receive_bench [RECORDING.flac] [--tevano PATH] [--skip-hour] [--profile standard|original]
#include <fcntl.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
double AudioSeconds(const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) return 0;
    sf_close(f);
    return static_cast<double>(info.frames) / info.samplerate;
}

// CPU seconds (user and system) of one `tevano receive` run over the recording, writing its
// pictures into a scratch directory: the command as users run it, PNG writing and the audio
// file's decoding included. Returns a negative value when it could not run.
double ReceiveCpuSeconds(const std::string& tevano, const std::string& path,
                         const std::string& profile, int& pictures) {
    char dir[] = "/tmp/tevano-bench-XXXXXX";
    if (!mkdtemp(dir)) return -1;
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(tevano.c_str(), tevano.c_str(), "receive", path.c_str(), "-o", dir, "--profile",
              profile.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0) return -1;
    pictures = 0;
    std::string list = std::string("ls ") + dir + " | wc -l";
    if (FILE* f = popen(list.c_str(), "r")) {
        if (std::fscanf(f, "%d", &pictures) != 1) pictures = 0;
        pclose(f);
    }
    std::system((std::string("rm -rf ") + dir).c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return -1;
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
           usage.ru_stime.tv_usec / 1e6;
}

bool WriteHour(const std::string& source, const std::string& target, double& seconds) {
    SF_INFO in_info{};
    SNDFILE* in = sf_open(source.c_str(), SFM_READ, &in_info);
    if (!in) return false;
    std::vector<float> samples(static_cast<size_t>(in_info.frames) * in_info.channels);
    sf_readf_float(in, samples.data(), in_info.frames);
    sf_close(in);
    SF_INFO out_info{};
    out_info.samplerate = in_info.samplerate;
    out_info.channels = in_info.channels;
    out_info.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(target.c_str(), SFM_WRITE, &out_info);
    if (!out) return false;
    seconds = 0;
    while (seconds < 3600) {
        sf_writef_float(out, samples.data(), in_info.frames);
        seconds += static_cast<double>(in_info.frames) / in_info.samplerate;
    }
    sf_close(out);
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    std::string recording = "/work/shared/signals/coffee_robot36_pysstv_48000.flac";
    std::string tevano = "./tevano";
    bool hour = true;
    std::string profile = "standard";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--tevano" && i + 1 < argc)
            tevano = argv[++i];
        else if (a == "--skip-hour")
            hour = false;
        else if (a == "--profile" && i + 1 < argc)
            profile = argv[++i];
        else
            recording = a;
    }
    double audio_s = AudioSeconds(recording);
    if (audio_s <= 0) {
        std::fprintf(stderr, "cannot read %s\n", recording.c_str());
        return 2;
    }
    // Best of three, so that a busy machine does not understate the speed.
    double best = 1e9;
    int pictures = 0;
    for (int run = 0; run < 3; ++run) {
        double cpu = ReceiveCpuSeconds(tevano, recording, profile, pictures);
        if (cpu < 0) {
            std::fprintf(stderr, "cannot run %s receive\n", tevano.c_str());
            return 2;
        }
        if (cpu < best) best = cpu;
    }
    std::printf("decode: %s, %.1f s of audio, %d picture(s), %.3f s of CPU: %.0fx real time\n",
                recording.c_str(), audio_s, pictures, best, audio_s / best);
    if (!hour) return 0;

    char dir[] = "/tmp/tevano-bench-XXXXXX";
    if (!mkdtemp(dir)) return 2;
    std::string long_file = std::string(dir) + "/hour.flac";
    double hour_s = 0;
    if (!WriteHour(recording, long_file, hour_s)) return 2;
    std::string cmd = "/usr/bin/time -v " + tevano + " receive " + long_file + " -o " + dir +
                      " --profile " + profile +
                      " 2>&1 >/dev/null | grep -E 'Maximum resident|Elapsed|User time|System time'";
    std::printf("one-hour recording (%.0f s of audio, %.0f pictures):\n", hour_s, hour_s / audio_s);
    std::fflush(stdout);
    int rc = std::system(cmd.c_str());
    std::system((std::string("rm -rf ") + dir).c_str());
    return rc == 0 ? 0 : 1;
}
