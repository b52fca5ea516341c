// The picture directories: RECV_STV for received pictures, SEND_STV for pictures to send.
#pragma once
#include <cstddef>

// The directory held in station buffers: 80 characters and the NUL.
constexpr size_t PictureDirectorySize = 81;
// Room for a full picture path: the directory and an 8.3 name.
constexpr size_t PicturePathSize = PictureDirectorySize + 12;

// Writes the directory named by the environment variable `variable` into `out` (`size` bytes),
// always ending in a backslash: "." when the variable is not set, its value otherwise, with a
// backslash appended unless it already ends with one (an empty value gives "\").
// Returns 0, or -1 when the directory does not fit in min(size, PictureDirectorySize) bytes;
// `out` then holds "" so that a cut path can never name some other directory.
int PictureDirectory(const char* variable, char* out, size_t size);
