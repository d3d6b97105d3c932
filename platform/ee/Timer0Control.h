#pragma once
#include "platform/ee/Timer0.h"

// Timer 0 seen from the register bus, the display and the machine set-up (Timer0.h has its
// registers).

bool Timer0Owns(uint32_t addr);
uint32_t Timer0Read(uint32_t addr);
void Timer0Write(uint32_t addr, uint32_t value);
// The length of a horizontal blank period in processor cycles, as num / den; the display sets
// it with its video mode (NTSC until then).
void Timer0SetLinePeriod(uint64_t num, uint64_t den);
// Counter stopped and cleared, as after power-on.
void Timer0Reset();
