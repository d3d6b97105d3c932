#pragma once

// The pad driver under the joypads: per pad a small state machine over the pad library that
// brings a controller into locked analog mode, aligns its motors and turns pressure sensing
// on, one step per read, and maps the sticks through a deadzone.

// The detection phase once the controller is set up.
const int kVantroPhaseStable = 99;

// The pad kinds the driver reports.
enum { kVantroNone = 0, kVantroDigital = 1, kVantroAnalog = 2, kVantroPressure = 3 };

void VantroPadInit(int pad, int port, int slot, int deadzone);
// One read: the 16-bit button word (active high), the sticks (left X, left Y, right X, right Y)
// as signed bytes after the deadzone; the pad kind, 0 when nothing was read.
int VantroPadRead(int pad, unsigned short &buttons, signed char sticks[4]);
void VantroPadSetMotors(int pad, int small, int large);
int VantroPadPhase(int pad);
// The read, giving the kind only once detection is stable, else 0.
int ReadSingleJoypad(int pad, unsigned short &buttons, signed char sticks[4]);
int MapToDeadzone(int value, int deadzone);
