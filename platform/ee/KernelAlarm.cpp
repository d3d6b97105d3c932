// Alarms: a handler called once after a number of horizontal-sync periods, on the one clock.
#include "platform/ee/ClockControl.h"
#include "platform/ee/KernelControl.h"
#include "platform/gs/GsVideo.h"
#include <cstdint>
#include <map>
#include <mutex>

namespace {

// The console keeps this many alarms at once.
const int kMaxAlarms = 64;

struct Alarm {
    int event;
    unsigned short time;
    AlarmHandler *handler;
    void *arg;
};

std::mutex &AlarmLock() {
    static std::mutex *sLock = new std::mutex;
    return *sLock;
}

std::map<int, Alarm> &Alarms() {
    static std::map<int, Alarm> *sAlarms = new std::map<int, Alarm>;
    return *sAlarms;
}

int gNextAlarm = 0;

void AlarmFired(void *arg) {
    int id = (int)(intptr_t)arg;
    Alarm alarm;
    {
        std::lock_guard<std::mutex> lk(AlarmLock());
        auto it = Alarms().find(id);
        if (it == Alarms().end()) return;
        alarm = it->second;
        Alarms().erase(it);
    }
    alarm.handler(id, alarm.time, alarm.arg);
}

}

unsigned long long AlarmCycles(unsigned short time) {
    // Horizontal syncs of NTSC lines.
    return GsLineCycles(kGsVideoNtsc, time);
}

int SetAlarm(unsigned short time, AlarmHandler *handler, void *arg) {
    if (!handler) return -1;
    // Read before the lock: reading the clock may hand the processor to another thread.
    uint64_t now = ClockCycles();
    std::lock_guard<std::mutex> lk(AlarmLock());
    if ((int)Alarms().size() >= kMaxAlarms) return -1;
    // Ids are small and come round again, as the console's do.
    int id;
    do {
        id = gNextAlarm;
        gNextAlarm = (gNextAlarm + 1) % 0x10000;
    } while (Alarms().count(id));
    int event = ClockSchedule(now + AlarmCycles(time), AlarmFired, (void *)(intptr_t)id);
    Alarms()[id] = Alarm{event, time, handler, arg};
    return id;
}

int iSetAlarm(unsigned short time, AlarmHandler *handler, void *arg) { return SetAlarm(time, handler, arg); }

int ReleaseAlarm(int id) {
    int event;
    {
        std::lock_guard<std::mutex> lk(AlarmLock());
        auto it = Alarms().find(id);
        if (it == Alarms().end()) return -1;
        event = it->second.event;
        Alarms().erase(it);
    }
    ClockCancel(event);
    return id;
}

int iReleaseAlarm(int id) { return ReleaseAlarm(id); }
