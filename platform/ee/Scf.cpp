/*
 * Holds one process-wide set of console settings and uses it to turn the clock's Japanese time
 * into local time. A settings record is taken only while the console is a development kit; in
 * retail mode the values given to ScfSetRetail stand until the mode changes. The setters and the
 * single-value getters take the same lock.
 */
#include "platform/ee/ScfControl.h"
#include "platform/ee/Cdvd.h"
#include <ctime>
#include <mutex>

namespace {

struct Settings {
    std::mutex lock;
    bool retail = false;
    int language = SCE_ENGLISH_LANGUAGE;
    int timeZone = 0;
    bool summerTime = false;
    sceScfT10kConfig last = {};
};

Settings &S() {
    static Settings *sSettings = new Settings;
    return *sSettings;
}

const int kJapanMinutes = 9 * 60;

int FromBcd(unsigned char b) { return (b >> 4) * 10 + (b & 0xF); }
// Packs 0 to 99 only, one decimal digit to each half: 37 becomes 0x37.
unsigned char Bcd(int v) { return (unsigned char)(((v / 10) << 4) | (v % 10)); }

}

void sceScfSetT10kConfig(sceScfT10kConfig *config) {
    if (!config) return;
    Settings &s = S();
    std::lock_guard<std::mutex> lk(s.lock);
    // Leaving before the copy keeps `last` to records that were really taken.
    if (s.retail) return;
    s.last = *config;
    s.language = config->language;
    s.timeZone = config->timeZone;
}

int sceScfGetLanguage() {
    Settings &s = S();
    std::lock_guard<std::mutex> lk(s.lock);
    return s.language;
}

int sceScfGetTimeZone() {
    Settings &s = S();
    std::lock_guard<std::mutex> lk(s.lock);
    return s.timeZone;
}

int sceScfGetSummerTime() {
    Settings &s = S();
    std::lock_guard<std::mutex> lk(s.lock);
    return s.summerTime ? 1 : 0;
}

void sceScfGetLocalTimefromRTC(sceCdCLOCK *clock) {
    if (!clock) return;
    // The getters each take the lock, which is not recursive, so it must not be held here.
    int minutes = sceScfGetTimeZone() + (sceScfGetSummerTime() ? 60 : 0) - kJapanMinutes;
    struct tm t = {};
    t.tm_sec = FromBcd(clock->second);
    t.tm_min = FromBcd(clock->minute);
    t.tm_hour = FromBcd(clock->hour);
    t.tm_mday = FromBcd(clock->day);
    t.tm_mon = FromBcd(clock->month) - 1;
    t.tm_year = 100 + FromBcd(clock->year);
    // timegm reads the fields as UTC, so the host's own time zone plays no part, and the sum
    // carries across days, months and years. At GMT without summer time the shift is -540 minutes:
    // 08:30 on 1 March 2024 becomes 23:30 on 29 February.
    time_t local = timegm(&t) + (time_t)minutes * 60;
    gmtime_r(&local, &t);
    clock->second = Bcd(t.tm_sec);
    clock->minute = Bcd(t.tm_min);
    clock->hour = Bcd(t.tm_hour);
    clock->day = Bcd(t.tm_mday);
    clock->month = Bcd(t.tm_mon + 1);
    clock->year = Bcd(t.tm_year % 100);
}

void ScfSetDevelopment() {
    Settings &s = S();
    std::lock_guard<std::mutex> lk(s.lock);
    s.retail = false;
    s.summerTime = false;
}

void ScfSetRetail(int language, int timeZone, bool summerTime) {
    Settings &s = S();
    std::lock_guard<std::mutex> lk(s.lock);
    s.retail = true;
    s.language = language;
    s.timeZone = timeZone;
    s.summerTime = summerTime;
}

const sceScfT10kConfig &ScfLastConfig() { return S().last; }

void ScfPowerOn() {
    Settings &s = S();
    std::lock_guard<std::mutex> lk(s.lock);
    s.retail = false;
    s.language = SCE_ENGLISH_LANGUAGE;
    s.timeZone = 0;
    s.summerTime = false;
    s.last = sceScfT10kConfig();
}
