#pragma once
#include "platform/pad/PadDevice.h"
#include <string>

// The host's input devices for the pad and keyboard stand-ins, through SDL2. Only what is asked
// for starts: the game-controller subsystem (no window needed) when pads are asked for. The
// host keyboard joins while a window of the program (made by the video side) has the focus.
// Without SDL2 in the build, asking fails with a reason.

// A source that plugs each host game controller in, the first on port 0 and the second on
// port 1 (slot 0), as `model` (a DualShock 2 or a guitar controller), and the host keyboard
// while a window has the focus. Null, with the reason, when SDL cannot start or no game
// controller is connected.
PadSource *HostInputPads(PadModel model, std::string &error);

// A source that plugs a guitar controller in on port 0 and plays it from the host keyboard while
// a window of the program has the focus (the keys of HostKeysMap), the keyboard stand-in
// getting the keys as well. Null, with the reason, without SDL2.
PadSource *HostInputKeys(std::string &error);

// The host keys that play the guitar, by USB usage (SDL's scancodes): frets 1 to 5 (green, red,
// yellow, blue, orange), strum on the up and down arrows, W the whammy, T the tilt, Return
// start and Backspace select.
enum HostKeyUsage {
    kHostKey1 = 30, kHostKey5 = 34, kHostKeyReturn = 40, kHostKeyBackspace = 42, kHostKeyT = 23,
    kHostKeyW = 26, kHostKeyDown = 81, kHostKeyUp = 82, kHostKeyUsages = 256
};
// The guitar's button bits (in the console guitar's own layout) and its whammy byte for the
// keys held, `held` indexed by usage.
void HostKeysMap(const bool held[kHostKeyUsages], unsigned &buttons, int &whammy);

// One host controller's state as SDL reports it: the buttons of SDL's game-controller layout
// and its six axes (-32768 to 32767).
struct HostPadState {
    enum Button {
        kA, kB, kX, kY, kBack, kGuide, kStart, kLeftStick, kRightStick, kLeftShoulder,
        kRightShoulder, kDpadUp, kDpadDown, kDpadLeft, kDpadRight, kNumButtons
    };
    enum Axis { kLeftX, kLeftY, kRightX, kRightY, kTriggerLeft, kTriggerRight, kNumAxes };
    bool buttons[kNumButtons] = {};
    int axes[kNumAxes] = {};
};

// The pad's button bits (0 to 15, active high) and stick bytes (left X, left Y, right X,
// right Y) for a host controller's state: the face buttons by position, the triggers as L2 and
// R2 past half-way.
void HostPadMap(const HostPadState &state, unsigned &buttons, int sticks[4]);
// A key's modifier bits of SDL as the USB keyboard library reports them.
int HostKeyModifiers(unsigned sdlMod);
