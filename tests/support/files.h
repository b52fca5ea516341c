// Files in tests: whole-file reads and writes, existence, and where the shared recordings are.
#pragma once
#include <string>

// The whole file, byte for byte ("" when it cannot be read).
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool Exists(const std::string& path);

// The folder of SSTV recordings made by other programs, or "" when this checkout has none.
std::string SignalsDir();
// The 320 x 240 picture those recordings carry, or "".
std::string SharedPicture();
