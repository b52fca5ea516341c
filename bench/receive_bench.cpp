// Reception speed and memory: `tevano receive` over one 48 kHz recording of each mode family
// (Robot, AVT, Scottie, Martin, Wraase, PD), made with `tevano send` from a picture, once as FLAC
// and once as WAV (users give either; their decoding costs differ): its CPU time as a multiple of
// real time on one core, for the recording alone (start-up included) and for ten minutes of it
// (the same transmission over and over, in the same container: the steady speed); then over a
// one-hour FLAC recording of the first family, its time and peak resident memory. Each time is
// the best of several runs (nine of a single recording, three of ten minutes).
//
//   receive_bench [RECORDING.flac ...] [--tevano PATH] [--picture PNG] [--skip-hour]
//                 [--profile standard|original]
// Recordings named on the command line are measured instead of the made ones.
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

bool WriteRepeated(const std::string& source, const std::string& target, double wanted,
                   double& seconds) {
    SF_INFO in_info{};
    SNDFILE* in = sf_open(source.c_str(), SFM_READ, &in_info);
    if (!in) return false;
    std::vector<float> samples(static_cast<size_t>(in_info.frames) * in_info.channels);
    sf_readf_float(in, samples.data(), in_info.frames);
    sf_close(in);
    SF_INFO out_info{};
    out_info.samplerate = in_info.samplerate;
    out_info.channels = in_info.channels;
    out_info.format = (in_info.format & SF_FORMAT_TYPEMASK) | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(target.c_str(), SFM_WRITE, &out_info);
    if (!out) return false;
    seconds = 0;
    while (seconds < wanted) {
        sf_writef_float(out, samples.data(), in_info.frames);
        seconds += static_cast<double>(in_info.frames) / in_info.samplerate;
    }
    sf_close(out);
    return true;
}

// ".flac" of "a/b.flac"; the copies made of a recording keep its container.
std::string Extension(const std::string& path) {
    size_t dot = path.find_last_of('.'), slash = path.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    return path.substr(dot);
}

// Best of several runs, so that a busy machine does not understate the speed: a shared host
// slows a whole run by tens of per cent now and then, and a short one (a single recording, tens
// of milliseconds) needs more tries to meet a quiet moment.
double BestCpuSeconds(const std::string& tevano, const std::string& path,
                      const std::string& profile, int& pictures, int runs) {
    double best = 1e9;
    for (int run = 0; run < runs; ++run) {
        double cpu = ReceiveCpuSeconds(tevano, path, profile, pictures);
        if (cpu < 0) return -1;
        if (cpu < best) best = cpu;
    }
    return best;
}

struct Family {
    const char* name;
    const char* mode;  // as `send --mode` takes it
};
constexpr Family Families[] = {{"Robot", "r36"}, {"AVT", "avt"},     {"Scottie", "sct"},
                               {"Martin", "m1"}, {"Wraase", "w180"}, {"PD", "p90"}};

bool Send(const std::string& tevano, const std::string& picture, const char* mode,
          const std::string& out) {
    std::string cmd = tevano + " send '" + picture + "' --mode " + mode + " -o '" + out +
                      "' --out-rate 48000 --call JA1ABC >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}
}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> recordings;
    std::string picture = "/work/shared/signals/coffee_320x256.png";
    std::string tevano = "./tevano";
    bool hour = true;
    std::string profile = "standard";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--tevano" && i + 1 < argc)
            tevano = argv[++i];
        else if (a == "--picture" && i + 1 < argc)
            picture = argv[++i];
        else if (a == "--skip-hour")
            hour = false;
        else if (a == "--profile" && i + 1 < argc)
            profile = argv[++i];
        else if (a == "--help" || a == "-h") {
            std::printf(
                "receive_bench [RECORDING ...] [--tevano PATH] [--picture PNG] [--skip-hour]\n"
                "              [--profile standard|original]\n"
                "CPU time of `tevano receive` as a multiple of real time on one core: each mode\n"
                "family sent from the picture at 48 kHz as FLAC and as WAV (or the recordings\n"
                "named), alone and repeated for ten minutes; then an hour of the first one, with\n"
                "its peak memory.\n");
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "receive_bench: unknown option %s (see --help)\n", a.c_str());
            return 2;
        } else
            recordings.push_back(a);
    }
    char dir[] = "/tmp/tevano-bench-XXXXXX";
    if (!mkdtemp(dir)) return 2;
    std::vector<std::string> labels;
    const bool made = recordings.empty();
    if (made) {
        for (const Family& f : Families)
            for (const char* container : {"flac", "wav"}) {
                std::string out = std::string(dir) + "/" + f.mode + "." + container;
                if (!Send(tevano, picture, f.mode, out)) {
                    std::fprintf(stderr, "cannot make a %s recording with %s send from %s\n",
                                 f.mode, tevano.c_str(), picture.c_str());
                    return 2;
                }
                recordings.push_back(out);
                labels.push_back(std::string(f.name) + " (" + f.mode + " " + container +
                                 ", sent from " + picture + ")");
            }
    } else {
        labels = recordings;
    }
    int rc = 0;
    std::printf("%-8s %8s %10s %8s %10s %8s  recording\n", "", "audio s", "CPU s", "x real",
                "10 min CPU", "x real");
    for (size_t r = 0; r < recordings.size(); ++r) {
        const std::string& path = recordings[r];
        double audio_s = AudioSeconds(path);
        std::string repeated = std::string(dir) + "/repeated" + Extension(path);
        double repeated_s = 0;
        int pictures = 0, repeated_pictures = 0;
        double cpu = audio_s > 0 ? BestCpuSeconds(tevano, path, profile, pictures, 9) : -1;
        double repeated_cpu = cpu >= 0 && WriteRepeated(path, repeated, 600, repeated_s)
                                  ? BestCpuSeconds(tevano, repeated, profile, repeated_pictures, 3)
                                  : -1;
        std::remove(repeated.c_str());
        if (cpu < 0 || repeated_cpu < 0) {
            std::fprintf(stderr, "cannot read %s or run %s receive on it\n", path.c_str(),
                         tevano.c_str());
            rc = 2;
            continue;
        }
        const char* family = made ? Families[r / 2].name : "";
        std::printf("%-8s %8.1f %10.3f %7.0fx %10.3f %7.0fx  %s, %d picture(s)\n", family, audio_s,
                    cpu, audio_s / cpu, repeated_cpu, repeated_s / repeated_cpu, labels[r].c_str(),
                    pictures);
        std::fflush(stdout);
    }
    if (hour && rc == 0) {
        std::string long_file = std::string(dir) + "/hour" + Extension(recordings[0]);
        double hour_s = 0;
        if (!WriteRepeated(recordings[0], long_file, 3600, hour_s)) return 2;
        std::string cmd = "/usr/bin/time -v " + tevano + " receive " + long_file + " -o " + dir +
                          " --profile " + profile +
                          " 2>&1 >/dev/null | grep -E 'Maximum resident|Elapsed|User time|System "
                          "time'";
        std::printf("one-hour recording (%.0f s of audio: %s over and over):\n", hour_s,
                    labels[0].c_str());
        std::fflush(stdout);
        if (std::system(cmd.c_str()) != 0) rc = 1;
    }
    std::system((std::string("rm -rf ") + dir).c_str());
    return rc;
}
