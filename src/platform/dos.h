// MS-DOS services: interrupt vectors, console output, keyboard flush, environment and files.
// Paths are DOS style ('\' separators); the machine maps them onto the host's file system.
#pragma once
#include <cstddef>
#include <cstdint>

using InterruptHandler = void (*)();

InterruptHandler DosGetVector(uint8_t vector);                // int 21h 35h
void DosSetVector(uint8_t vector, InterruptHandler handler);  // int 21h 25h

// Standard output: the console driver of the text screen.
void DosWrite(const char* bytes, size_t count);
void DosFlushKeyboard();  // int 21h 0Ch, AL = 00h

// Environment lookup; nullptr when the variable is not set.
const char* DosGetEnv(const char* name);

// Files. Handles are small positive integers; -1 means failure.
enum class DosOpenMode { Read, Write };
int DosOpen(const char* path, DosOpenMode mode);
int DosCreate(const char* path);  // create or truncate, binary
// Returns the bytes transferred, or -1. A short write means the disk is full.
long DosRead(int handle, void* buffer, size_t count);
long DosWrite(int handle, const void* buffer, size_t count);
int DosClose(int handle);  // 0, or -1 when buffered data could not be written
int DosDelete(const char* path);
int DosRename(const char* from, const char* to);  // replaces an existing target
// Why the last file service that failed did so (int 21h 59h): the host's error number, as
// std::strerror words it; 0 before any failure. A short write counts as a failure.
int DosLastError();

// Find first / find next over ordinary files matching a pattern such as "C:\DIR\*.bmp"
// (case-insensitive). The name is the file's own name; long names are kept.
struct DosFindData {
    char name[256];
    void* state;
};
int DosFindFirst(const char* pattern, DosFindData* data);  // 0 found, -1 none
int DosFindNext(DosFindData* data);                        // 0 found, -1 no more
void DosFindClose(DosFindData* data);
