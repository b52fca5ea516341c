// Names for parameterised test cases: letters, digits and underscores only, as GoogleTest wants.
#pragma once
#include <cctype>
#include <string>

inline std::string TestName(std::string text) {
    for (char& c : text)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return text;
}
