#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A scripted input timeline: what the pads, multitaps and the keyboard do, and when, written
// by hand. One change a line; '#' starts a comment.
//
//   TIME TARGET COMMAND [ARGUMENTS]
//
// TIME counts from when the timeline starts playing: "250ms", "1.5s", or "30f" (sixtieths of a
// second); a leading '+' counts from the previous line's time instead.
// TARGET is a pad as PORT.SLOT ("0.0", "1.2"), a multitap as "mtap0" or "mtap1", or "kbd".
// Pad commands:
//   plug MODEL [analog]    digital, dualshock, dualshock2 or guitar; analog starts it so
//   unplug
//   press BUTTON...        l2 r2 l1 r1 triangle circle cross square select l3 r3 start
//   release BUTTON...      up right down left
//   hold [BUTTON...]       exactly these held, the rest released
//   stick left|right X Y   each from -1 (left, up) to 1 (right, down); a guitar's left Y
//                          is its whammy bar (0 at rest, -1 fully pressed), its X pinned
//   fail N                 the next N reads fail
// Multitap commands: plug, unplug.
// A line of only TIME and "quit" ends the timeline: a program that follows its timeline
// (stageplay) ends its run once that time has come.
// Keyboard commands:
//   plug, unplug
//   key KEY... [shift] [ctrl] [alt]   one read holding these keys; a KEY is a character
//                                     (a, 7, /), a name (f1..f12 escape enter tab backspace
//                                     space capslock numlock scrolllock printscreen pause
//                                     insert delete home end pageup pagedown left right up
//                                     down) or usage:N for any USB usage number
//   fail                              the next read fails
// Lines may come in any order of time; lines of the same time keep their order.

struct InputEvent {
    enum Target { kPad, kMultitap, kKeyboard, kProgram };
    enum Op {
        kPlug,
        kUnplug,
        kPress,
        kRelease,
        kHold,
        kStick,
        kFail,
        kKeys,
        kQuit,
    };
    // Modifier bits of a key line, as the keyboard library reports them (left keys).
    enum { kShift = 0x02, kCtrl = 0x01, kAlt = 0x04 };

    uint64_t cycle = 0;
    int line = 0;
    Target target = kPad;
    Op op = kPlug;
    int port = 0;
    int slot = 0;
    // kPlug of a pad: the PadModel, and whether it starts analog.
    int model = 0;
    bool analog = false;
    // kPress, kRelease, kHold: button bits 0 to 15.
    unsigned buttons = 0;
    // kStick: 0 left, 1 right; the bytes.
    int stick = 0;
    int x = 0;
    int y = 0;
    // kFail: the count.
    int count = 0;
    // kKeys: USB usage numbers and the modifier bits.
    std::vector<int> keys;
    int modifiers = 0;
};

// The longest timeline a file may hold, and the latest time it may name.
const size_t kInputTimelineMaxBytes = 4 << 20;
const double kInputTimelineMaxSeconds = 7 * 24 * 3600.0;

// Parses a timeline: the events in time order, cycles counted from the timeline's start. False
// with "line N: reason" when the text is not a timeline; nothing is kept then.
bool InputTimelineParse(const char *text, size_t size, std::vector<InputEvent> &events, std::string &error);
bool InputTimelineRead(const char *path, std::vector<InputEvent> &events, std::string &error);

// The USB usage number of a key name, or -1.
int InputKeyUsage(const std::string &name);
// The character a key gives in the US layout (shifted or not), or 0 for a key without one.
int InputKeyChar(int usage, bool shift);
