#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The host side of the display: each newly shown picture of the GS (a vertical blank whose
// read-out differs from the last) goes to a folder as "frame_NNNNN.png" (NNNNN the vertical
// blank) and, when asked and a display exists, to an SDL2 window of its own thread. Only the
// SDL video subsystem is started, and only when the window is asked for; without a display
// the program stays headless.

// No display to show a window on (DISPLAY and WAYLAND_DISPLAY unset, no SDL video driver
// chosen): the program runs headless, and asks for no window or sound device.
bool HostHeadless();
// -video_out DIR: the folder is created when missing. False with the reason.
bool HostVideoSetOutputDir(const char *dir, std::string &error);
// False, with the reason of the first failed write, when a picture of -video_out could not be
// written since the folder was set.
bool HostVideoOutputComplete(std::string &error);
// -video sdl: false (staying headless) with the reason when no window can be had.
bool HostVideoOpenWindow(std::string &reason);
// Stops both outputs and closes the window; a failed write is forgotten.
void HostVideoClose();
// Pictures the window has shown (tests).
int HostVideoWindowFrames();

// PNG files of RGBA pixels (red in the lowest byte). Writing goes through a temporary file and
// a rename, so a failed write leaves the old file; the alpha is not written.
bool HostVideoWritePng(const char *path, const uint32_t *rgba, int width, int height, std::string &error);
bool HostVideoReadPng(const char *path, std::vector<uint32_t> &rgba, int &width, int &height, std::string &error);
