// The process's own terminal, and text conversion between UTF-8 and Shift-JIS (glibc iconv).
#include "platform/terminal.h"

#include <iconv.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

// The explicit size lets zero bytes through, and the flush makes the text appear at once even when
// stdout is a pipe.
void TerminalOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}
void TerminalErr(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
bool TerminalIsInteractive() {
    // Descriptor 2 is stderr, so redirecting stdout alone does not change the answer.
    return ::isatty(2);
}

namespace {
// Converts with iconv, one character at a time past anything it cannot convert.
std::string Convert(const char* to, const char* from, const std::string& in, const char* bad,
                    size_t skip) {
    iconv_t cd = iconv_open(to, from);
    // Without a converter for the pair, the text is passed on unconverted.
    if (cd == reinterpret_cast<iconv_t>(-1)) return in;
    std::string out;
    char* src = const_cast<char*>(in.data());
    size_t left = in.size();
    char buf[256];
    while (left > 0) {
        char* dst = buf;
        size_t room = sizeof buf;
        size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buf, static_cast<size_t>(dst - buf));
        // E2BIG only means that the 256-byte buffer is full: its content is already appended and
        // the loop goes round again. Other errors add the mark, step over `skip` bytes (no further
        // than the end) and reset the converter's state.
        if (r == static_cast<size_t>(-1) && errno != E2BIG) {
            out += bad;
            size_t n = std::min(left, skip);
            src += n;
            left -= n;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

// The PC-98 box-drawing codes 86A3h ... 86BDh that CP932 lacks.
const char* PcBox(unsigned char lo) {
    // Null means that the pair is not handled here and is left to iconv.
    switch (lo) {
        case 0xA3:
            return "─";
        case 0xA5:
            return "│";
        case 0xB1:
            return "┌";
        case 0xB5:
            return "┐";
        case 0xB9:
            return "└";
        case 0xBD:
            return "┘";
        default:
            return nullptr;
    }
}
}  // namespace

std::string Utf8ToShiftJis(const std::string& utf8) {
    return Convert("CP932", "UTF-8", utf8, "?", 1);
}

std::string ShiftJisToUtf8(const std::string& sjis) {
    std::string out;
    size_t i = 0;
    while (i < sjis.size()) {
        unsigned char c = sjis[i];
        if (c == 0x86 && i + 1 < sjis.size() && PcBox(sjis[i + 1])) {
            out += PcBox(sjis[i + 1]);
            i += 2;
            continue;
        }
        // Gathers everything up to the next box code for one Convert call. The test above has just
        // failed at i, so the run has at least one byte and the outer loop advances. For 41 86 A3
        // 42 the output is "A" converted, "─" from PcBox, then "B" converted.
        size_t j = i;
        while (j < sjis.size() && !(static_cast<unsigned char>(sjis[j]) == 0x86 &&
                                    j + 1 < sjis.size() && PcBox(sjis[j + 1])))
            ++j;
        out += Convert("UTF-8", "CP932", sjis.substr(i, j - i), "\xEF\xBF\xBD", 1);
        i = j;
    }
    return out;
}
