/*
 * Reads and writes whole files in binary mode for tests, and finds the shared recordings by
 * probing fixed folders for a particular file. SignalsDir and SharedPicture look for different
 * files, so each settles on its folder separately.
 */
#include "support/files.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

namespace {
std::string SignalsDirWith(const std::string& file) {
    for (std::string d : {std::string(TEVANO_SOURCE_DIR) + "/../shared/signals",
                          std::string("/work/shared/signals")}) {
        // Opening the file is the test, so a folder that exists without it is passed over, and the
        // source tree's folder wins over /work.
        std::ifstream probe(d + "/" + file);
        if (probe) return d;
    }
    return "";
}
}  // namespace

std::string SignalsDir() {
    return SignalsDirWith("README.md");
}

std::string SharedPicture() {
    std::string d = SignalsDirWith("coffee_320x240.bmp");
    return d.empty() ? "" : d + "/coffee_320x240.bmp";
}
