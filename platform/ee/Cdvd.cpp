/*
 * Answers the drive's start-up calls from a few atomic settings, and builds the calendar clock
 * from either the machine's cycle count or the host's time.
 */
#include "platform/ee/CdvdControl.h"
#include "platform/ee/ClockControl.h"
#include <atomic>

namespace {

std::atomic<int> gDiskType(SCECdNODISC);
std::atomic<int> gMediaMode(SCECdCD);
std::atomic<int> gInits(0);
std::atomic<bool> gClockFails(false);
// 2005-11-15 18:00:00 UTC.
const long long kDefaultVirtualStart = 1132077600LL;
std::atomic<long long> gVirtualStart(kDefaultVirtualStart);

// The clock runs in Japan's time.
const int kJapanOffsetSeconds = 9 * 3600;

// Packs two decimal digits into one byte, for values 0 to 99: 45 becomes 0x45.
unsigned char Bcd(int v) { return (unsigned char)(((v / 10) << 4) | (v % 10)); }

}

int sceCdInit(int) {
    gInits++;
    return 1;
}

int sceCdMmode(int media) {
    gMediaMode = media;
    return 1;
}

int sceCdGetDiskType() { return gDiskType; }

int sceCdReadClock(sceCdCLOCK *clock) {
    if (!clock || gClockFails) return 0;
    time_t now;
    if (ClockGetMode() == kClockVirtual) {
        // The division drops part seconds, so the calendar moves on once every kEeClockHz cycles.
        now = (time_t)(gVirtualStart + (long long)(ClockCycles() / kEeClockHz));
    } else {
        now = time(nullptr);
    }
    // Shifting first and then converting as UTC keeps the host's time zone out of it: 18:00 UTC
    // reads as 03:00 the next day.
    time_t japan = now + kJapanOffsetSeconds;
    struct tm t;
    gmtime_r(&japan, &t);
    clock->stat = 0;
    clock->second = Bcd(t.tm_sec);
    clock->minute = Bcd(t.tm_min);
    clock->hour = Bcd(t.tm_hour);
    clock->pad = 0;
    clock->day = Bcd(t.tm_mday);
    clock->month = Bcd(t.tm_mon + 1);
    // tm_year counts from 1900, so 2005 is 105 and leaves 5.
    clock->year = Bcd(t.tm_year % 100);
    return 1;
}

void CdvdSetDiskType(int type) { gDiskType = type; }

int CdvdMediaMode() { return gMediaMode; }

int CdvdInitCount() { return gInits; }

void CdvdSetClockFails(bool fails) { gClockFails = fails; }

void CdvdSetVirtualStart(time_t utc) { gVirtualStart = (long long)utc; }

void CdvdPowerOn() {
    gDiskType = SCECdNODISC;
    gMediaMode = SCECdCD;
    gInits = 0;
    gClockFails = false;
    gVirtualStart = kDefaultVirtualStart;
}
