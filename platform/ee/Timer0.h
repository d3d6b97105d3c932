#pragma once
#include <cstdint>

// The main processor's timer 0, by the console's register names: a 16-bit counter on the bus
// clock (147.456 MHz, half the processor's), divided by 16 or 256, or on horizontal blanks.
// Nothing ticks: the count is worked out from the one clock whenever it is read, so the timer
// costs nothing while unread and runs the same in virtual and real time. Reading a register
// through the register accessor also moves virtual time on a little, as any wait loop does.

enum : uint32_t {
    T0_COUNT = 0x10000000,
    T0_MODE = 0x10000010,
    T0_COMP = 0x10000020,
    T0_HOLD = 0x10000030,
};

// T0_MODE fields.
enum : uint32_t {
    T_MODE_CLKS_BUS = 0,
    T_MODE_CLKS_BUS16 = 1,
    T_MODE_CLKS_BUS256 = 2,
    T_MODE_CLKS_HBLNK = 3,
    T_MODE_CLKS_MASK = 3,
    // The count is cleared as it reaches T0_COMP: COMP ticks a round.
    T_MODE_ZRET = 1 << 6,
    T_MODE_CUE = 1 << 7,
    T_MODE_CMPE = 1 << 8,
    T_MODE_OVFE = 1 << 9,
    T_MODE_EQUF = 1 << 10,
    T_MODE_OVFF = 1 << 11,
};

// The bus clock in processor cycles.
const uint64_t kBusClockDivider = 2;
