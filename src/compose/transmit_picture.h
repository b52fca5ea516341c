// Transmit picture creation: the compose menu (f･9), the choice of a picture from the send
// directory, the 320 x 240 range over it, and the copy of that range into the transmit area.
#pragma once
#include <cstdint>

// The transmit area that a copied range fills: columns 160 ... 479, rows 48 ... 287.
constexpr int16_t RangeWidth = 320, RangeHeight = 240;
constexpr int16_t TransmitLeft = 160, TransmitTop = 48;
// The outline's corner runs over 0 ... 320 and 0 ... 160 and starts at (160, 48).
constexpr int16_t RangeMaxX = 640 - RangeWidth, RangeMaxY = 400 - RangeHeight;

// The menu loop; always 0. Leaves ReceiverState.SendRequest set when the operator asked to send.
int16_t ComposeTransmitPicture();
// Lists SEND_STV (the BMP files; in the standard station the PNG files too) and shows the chosen
// file whole. In the standard station a picture for a large mode, or one larger than the plane,
// is fitted to the current mode's size instead, with no range to choose. 0 (the send path is
// set), or -1 without a choice or after message 3 for a PNG file that cannot be read.
int16_t ChooseSendPicture();
// The send path set by the last successful ChooseSendPicture.
const char* SendPicturePath();
// Moves the outline with the arrows (SHIFT: steps of 10). 1 with the range's top-left corner on
// RET, 0 on ESC.
int16_t ChooseSendRange(int16_t* x0, int16_t* y0);
// The dashed outline between two opposite corners (either order); drawing saves what it covers,
// erasing puts it back.
void DrawRangeOutline(int16_t xa, int16_t ya, int16_t xb, int16_t yb);
void EraseRangeOutline(int16_t xa, int16_t ya, int16_t xb, int16_t yb);
// Clears the plane and copies the part of the file's picture that its natural placement puts in
// left ... right, top ... bottom into the transmit area: (left, top) goes to (160, 48). 0, or -1
// after message 3 (a file it cannot open or rejects, or one that ends early). The standard station
// reads PNG files as well, by their name.
int16_t LoadSendRange(const char* path, int16_t left, int16_t top, int16_t right, int16_t bottom);
