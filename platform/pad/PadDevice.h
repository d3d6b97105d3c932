#pragma once
#include <cstdint>
#include <string>

// The controllers behind the pad stand-in, and the sources that move them. Each of the two
// ports holds a controller or a multitap with four slots. The sources write here; the library
// calls of Pad.h read it, after bringing every source up to the clock.

enum PadModel {
    kPadModelNone = 0,
    // Buttons only: the program treats it as absent.
    kPadModelDigital = 1,
    // Analog sticks and two motors.
    kPadModelDualShock = 2,
    // Analog sticks, two motors and pressure-sensitive buttons.
    kPadModelDualShock2 = 3,
    // A guitar controller: analog without motors or pressure. Its left stick's X is pinned far
    // left (byte 0) and its direction-left bit is always held, which the detection rules of the
    // configuration look for; the left stick's Y carries the whammy bar: centred at rest, 0
    // fully pressed.
    kPadModelGuitar = 4,
};

const int kPadPorts = 2;
const int kPadSlots = 4;

// Stick bytes: 0 far left or up, 128 centred, 255 far right or down.
const int kPadStickCentre = 128;

// Plugs a controller into a port and slot (slot 0 without a multitap); it answers at the next
// read. Pads start in digital mode, as at power-on, unless `analog` is set; a guitar, which has
// no digital mode, starts analog.
void PadPlug(int port, int slot, PadModel model, bool analog = false);
void PadUnplug(int port, int slot);
// The held buttons as the program numbers them: bits 0 to 15, active high.
void PadSetButtons(int port, int slot, unsigned buttons);
unsigned PadButtons(int port, int slot);
// stick 0 left, 1 right; bytes 0 to 255. On a guitar the left stick's x is ignored and its y
// is the whammy bar.
void PadSetStick(int port, int slot, int stick, int x, int y);
void PadSetMultitap(int port, bool present);
// The next `count` reads of the controller fail.
void PadFailReads(int port, int slot, int count);
// The last motor bytes sent (small, large); -1 before any.
void PadMotors(int port, int slot, int &small, int &large);
PadModel PadModelAt(int port, int slot);
// Every controller and multitap out, every source stopped: each test starts from here.
void PadReset();

// A source of controller input, brought up to the clock before every library call.
class PadSource {
public:
    virtual ~PadSource() {}
    virtual void Update(uint64_t cycle) = 0;
    // A person is there to press a button (a host controller), not a script: the pad stand-in
    // then tells the program so (PadPersonPresent, Pad.h).
    virtual bool Interactive() const { return false; }
};

// The sources: the pad stand-in owns them. A timeline's keyboard lines go to the keyboard
// stand-in.
void PadAddSource(PadSource *source);
void PadRemoveSource(PadSource *source);
// Brings every source up to the clock; the library calls do it themselves.
void PadUpdateSources();
// Reads a timeline file (InputTimeline.h) and plays it from now on. False, with the reason,
// when the file cannot be read or is not a timeline.
bool PadPlayTimeline(const char *path, std::string &error);
bool PadPlayTimelineText(const char *text, std::string &error);
// The same on a clock of the program's: clock() is the timeline's time in cycles, and a line
// plays once it has come (a song's timeline on the song's time, however the song started).
typedef int64_t PadTimelineClock();
bool PadPlayTimelineOnClock(const char *path, PadTimelineClock *clock, std::string &error);
// A timeline has played its "quit" line: the program's run is over (PadReset clears it).
bool PadTimelineQuit();
// The program's choice of input: "sdl" (host game controllers as pads), "sdl_guitar" (as guitar
// controllers), "keys" (the host keyboard as a guitar on pad 0), or a timeline file. Headless,
// with no choice, the controllers stay as they are.
bool PadInputStart(const char *source, std::string &error);
