#pragma once
#include <vector>

struct InputEvent;

// The keyboard behind the USB keyboard stand-in. A source (a timeline, or the host keyboard
// while the program has a window) plugs it and queues reads; each read holds the keys pressed
// together and the modifier bits (UsbKb.h).

void KbdSetConnected(bool connected);
bool KbdConnected();
// Queues one read; dropped while no keyboard is connected. Usages are USB usage numbers.
void KbdQueueKeys(const std::vector<int> &usages, int modifiers);
// The next read fails, as when the keyboard is pulled during it.
void KbdFailNextRead();
// A keyboard line of an input timeline.
void KbdApplyEvent(const InputEvent &e);
// Disconnected, nothing queued, counts cleared.
void KbdReset();
// What the program asked of the library since the reset.
int KbdReadCount();
int KbdInfoCount();
