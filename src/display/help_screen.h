// The start-up screen: key help on the text screen and the palette's colour chart on the plane.
#pragma once

// Draws the screen; the caller waits for a key afterwards and then clears the plane.
void ShowHelpScreen();
