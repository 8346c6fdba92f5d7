#pragma once
// The launcher's picture: an orange disc with a white arrow down into a tray (the update being
// fetched). It is the window icon of the skin and, drawn square at the sizes desktops use, the
// application icon of the installed launcher.

#include <string>

#include "canvas.h"

// Draws the picture into the square of the given side whose top left corner is (left, top). At side 27
// it is drawn at its design size, pixel for pixel.
void DrawUpdateMark(Canvas& canvas, float left, float top, float side);

// Writes the application icon into a hicolor icon theme folder: <theme>/<N>x<N>/apps/<name>.png for
// every size desktops look for. False when a file cannot be written.
bool WriteApplicationIcons(const std::string& theme_folder, const std::string& name);
