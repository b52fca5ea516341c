// Reading a text dump (--text-dump: the 25 rows of the text screen as UTF-8 lines).
#pragma once
#include <string>

// Row `row` (1-based) of the dump, trailing blanks removed; "" past its end.
inline std::string DumpRow(const std::string& dump, int row) {
    size_t start = 0;
    for (int r = 1; r < row && start != std::string::npos; ++r) {
        start = dump.find('\n', start);
        if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return "";
    std::string line = dump.substr(start, dump.find('\n', start) - start);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}
