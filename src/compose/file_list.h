// The picture file list: the BMP files of a picture directory, sorted by name, browsed in a
// framed window on the text screen; and the four operations on text-screen cells (save,
// restore, blank, frame) that the viewer and the transmit picture creation use as well.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>

enum class FileOutcome { Chosen, NoFiles, NoMemory, Cancelled };

struct FileChoice {
    FileOutcome outcome;
    // Chosen: the file's own name as the host spells it (no directory), valid until the next
    // selection. nullptr otherwise.
    const char* name;
};

// The first word of the window title: 0 play back, 1 send.
extern int16_t FileListTitle;

// Window layout: left column, top row, entries per row and per page column, name width.
constexpr int16_t ListLeft = 5, ListTop = 5, ListColumns = 4, ListRows = 5, ListNameWidth = 12;
constexpr int16_t ListPage = ListColumns * ListRows;
// The most names a list holds: positions are 16-bit.
constexpr int32_t ListMaxNames = 32767;
// Room for a picture path: a directory from PictureDirectory and a host file name.
constexpr size_t PicturePathRoom = 81 + 256;

// Lists `pattern` (always "*.bmp") in `directory` (as PictureDirectory gives it) and lets the
// operator choose. `position` is the entry the cursor starts on; a choice sets it to the entry
// chosen. NoFiles and NoMemory have shown their dialog; Cancelled restored the text screen.
FileChoice SelectPictureFile(const char* directory, const char* pattern, int16_t& position);
// The same over the files of several patterns ("*.bmp", "*.png"), listed together by name.
FileChoice SelectPictureFile(const char* directory, std::initializer_list<const char*> patterns,
                             int16_t& position);

// Rectangles are left column, top row, right column, bottom row: 1-based and inclusive. A saved
// block holds 3 bytes a cell, row by row: code low byte, code high byte, attribute.
void SaveTextArea(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t* buffer);
void RestoreTextArea(int16_t left, int16_t top, int16_t right, int16_t bottom,
                     const uint8_t* buffer);
// Every cell gets code 0 and the attribute.
void FillTextArea(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t attribute);
// A ring of spaces in the attribute one cell outside the rectangle.
void FrameTextArea(int16_t left, int16_t top, int16_t right, int16_t bottom, uint8_t attribute);

// A name as the window shows it: the console's Shift-JIS, exactly 12 columns (cut without
// splitting a double-byte character, padded with spaces), NUL-terminated. What the console cannot
// show (control characters, characters without a Shift-JIS code, bytes that are not UTF-8)
// becomes "?".
void ListDisplayName(const char* host_name, char out[ListNameWidth + 1]);

// The page loop's rules, for the tests: the page start for a remembered position, and a cursor
// move (`key` one of the arrow KeyCodes) with its scrolling. `top` and `end` are the first and
// one past the last entry of the page.
void ListPageFor(int32_t position, int32_t& top, int32_t& end);
void ListMove(uint16_t key, int32_t count, int32_t& i, int32_t& top, int32_t& end);
