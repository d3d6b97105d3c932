// How a host controller and the host keyboard read as the console's devices; no SDL here.
#include "platform/host/HostInput.h"
#include "platform/kbd/UsbKb.h"

namespace {

// Pad bit numbers: L2 R2 L1 R1 triangle circle cross square select L3 R3 start up right down left.
struct ButtonMap {
    HostPadState::Button host;
    int bit;
};

// Bits 0 and 1 are left out on purpose: the triggers arrive as axes, not buttons, and HostPadMap
// sets those two itself.
const ButtonMap kButtons[] = {
    {HostPadState::kLeftShoulder, 2}, {HostPadState::kRightShoulder, 3}, {HostPadState::kY, 4},
    {HostPadState::kB, 5},            {HostPadState::kA, 6},             {HostPadState::kX, 7},
    {HostPadState::kBack, 8},         {HostPadState::kLeftStick, 9},     {HostPadState::kRightStick, 10},
    {HostPadState::kStart, 11},       {HostPadState::kDpadUp, 12},       {HostPadState::kDpadRight, 13},
    {HostPadState::kDpadDown, 14},    {HostPadState::kDpadLeft, 15},
};

// The comparison is strict, so a trigger at exactly 16384 still counts as released and 16385 as
// pressed.
const int kTriggerHalf = 16384;

// Moves a signed 16-bit axis up to 0..65535 and keeps the high byte: -32768 gives 0, 0 gives 128
// and 32767 gives 255. The clamp matters only for an int outside the 16-bit range.
int StickByte(int axis) {
    int b = (axis + 32768) >> 8;
    return b < 0 ? 0 : b > 255 ? 255 : b;
}

// SDL's modifier bits.
enum { kSdlLShift = 0x1, kSdlRShift = 0x2, kSdlLCtrl = 0x40, kSdlRCtrl = 0x80, kSdlLAlt = 0x100, kSdlRAlt = 0x200, kSdlLGui = 0x400, kSdlRGui = 0x800 };

} // namespace

// A set bit means pressed. The four stick bytes go out as left X, left Y, right X, right Y.
void HostPadMap(const HostPadState &state, unsigned &buttons, int sticks[4]) {
    buttons = 0;
    for (const ButtonMap &m : kButtons)
        if (state.buttons[m.host]) buttons |= 1u << m.bit;
    if (state.axes[HostPadState::kTriggerLeft] > kTriggerHalf) buttons |= 1u << 0;
    if (state.axes[HostPadState::kTriggerRight] > kTriggerHalf) buttons |= 1u << 1;
    sticks[0] = StickByte(state.axes[HostPadState::kLeftX]);
    sticks[1] = StickByte(state.axes[HostPadState::kLeftY]);
    sticks[2] = StickByte(state.axes[HostPadState::kRightX]);
    sticks[3] = StickByte(state.axes[HostPadState::kRightY]);
}

// Each fret reads kHostKey1 + f, so the usages of the five number keys must be consecutive.
void HostKeysMap(const bool held[kHostKeyUsages], unsigned &buttons, int &whammy) {
    // The console guitar's frets, green to orange: R2, circle, triangle, cross, square.
    static const int kFretBits[5] = {1, 5, 4, 6, 7};
    struct KeyBit {
        int usage;
        int bit;
    };
    static const KeyBit kKeys[] = {
        {kHostKeyUp, 12}, {kHostKeyDown, 14}, {kHostKeyReturn, 11}, {kHostKeyBackspace, 8}, {kHostKeyT, 0},
    };
    buttons = 0;
    for (int f = 0; f < 5; f++)
        if (held[kHostKey1 + f]) buttons |= 1u << kFretBits[f];
    for (const KeyBit &k : kKeys)
        if (held[k.usage]) buttons |= 1u << k.bit;
    // 128 is the byte StickByte gives for a centred axis, so a released key reads as a bar at
    // rest.
    whammy = held[kHostKeyW] ? 255 : 128;
}

// Translates bit by bit because the two layouts order the keys differently. SDL bits outside these
// eight, such as the lock keys, are dropped.
int HostKeyModifiers(unsigned sdlMod) {
    int m = 0;
    if (sdlMod & kSdlLCtrl) m |= USBKB_LCTRL;
    if (sdlMod & kSdlLShift) m |= USBKB_LSHIFT;
    if (sdlMod & kSdlLAlt) m |= USBKB_LALT;
    if (sdlMod & kSdlLGui) m |= USBKB_LWIN;
    if (sdlMod & kSdlRCtrl) m |= USBKB_RCTRL;
    if (sdlMod & kSdlRShift) m |= USBKB_RSHIFT;
    if (sdlMod & kSdlRAlt) m |= USBKB_RALT;
    if (sdlMod & kSdlRGui) m |= USBKB_RWIN;
    return m;
}
