#include "os/PlatformDateTime.h"
#include "os/Timer.h"
#include "platform/ee/Cdvd.h"
#include "platform/ee/Clock.h"
#include "platform/ee/Scf.h"
#include <ctime>

namespace {

// The local time at start-up in calendar seconds, 0 when the clock could not be read. The
// console's C library keeps no time zone: local times are converted as universal ones, so the
// host's own zone changes nothing.
time_t gCDStartTime = 0;
Timer gTimerMs;

int FromBcd(unsigned char b) { return (b >> 4) * 10 + (b & 0xF); }

}

void DateTimeInit() {
    sceCdCLOCK clock = {};
    if (sceCdReadClock(&clock) && clock.stat == 0) {
        sceScfGetLocalTimefromRTC(&clock);
        struct tm t = {};
        t.tm_sec = FromBcd(clock.second);
        t.tm_min = FromBcd(clock.minute);
        t.tm_hour = FromBcd(clock.hour);
        t.tm_mday = FromBcd(clock.day);
        t.tm_mon = FromBcd(clock.month) - 1;
        t.tm_year = 100 + FromBcd(clock.year);
        gCDStartTime = timegm(&t);
    } else {
        gCDStartTime = 0;
    }
    gTimerMs = Timer();
    gTimerMs.Start();
}

void DateTimePoll() {
    gTimerMs.Stop();
    gTimerMs.Start();
}

void GetDateAndTime(DateTime &dt) {
    // Whole seconds of the timer, from its cycles: exact however long the program runs.
    time_t now = gCDStartTime + (time_t)(gTimerMs.Cycles() / kEeClockHz);
    struct tm t;
    gmtime_r(&now, &t);
    dt.mSec = (unsigned char)t.tm_sec;
    dt.mMin = (unsigned char)t.tm_min;
    dt.mHour = (unsigned char)t.tm_hour;
    dt.mDay = (unsigned char)t.tm_mday;
    dt.mMonth = (unsigned char)t.tm_mon;
    dt.mYear = (unsigned char)t.tm_year;
}
