#pragma once
#include <cstdint>

// A device's blocking wait (a drive's or a card's sync): the caller waits until the clock
// reaches `cycle`. Virtual time moves on to it and the other threads run meanwhile; in real
// time the caller sleeps.
void DeviceWaitUntil(uint64_t cycle);
