// The received picture viewer: lists the pictures of the received-picture directory, shows the
// chosen one, and lets the operator choose another, delete the one shown, or leave.
#pragma once
#include <cstdint>

// -1 when the list ends without a choice (no files, no memory, ESC in the list), 0 when the
// operator leaves with ESC while a picture is shown.
int16_t ViewReceivedPictures();
