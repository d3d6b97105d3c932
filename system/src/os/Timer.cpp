/*
 * Sets the factors that turn clock cycles into milliseconds and gives scripts access to the named
 * timers. The script functions take their arguments from node 1 on. TimerInit reads the system
 * configuration, so that has to be loaded first.
 */
#include "os/Timer.h"
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "obj/AutoTimer.h"
#include "os/Debug.h"
#include "os/System.h"
#include "utl/MakeString.h"

namespace {

// Reports an unknown name as a failure but can still return null, so the callers test the result:
// timer_ms then gives 0 and set_timer_ms changes nothing.
Timer *DeclaredTimer(DataArray *cmd) {
    Symbol name = cmd->Sym(1);
    Timer *timer = AutoTimer::GetTimer(name);
    if (!timer) TheDebug.Fail(MakeString("Could not find timer %s", name.Str()));
    return timer;
}

DataNode OnPrintTimers(DataArray *cmd) {
    AutoTimer::PrintTimers(cmd->Size() > 1 && cmd->Int(1) > 0);
    return DataNode(0);
}

DataNode OnTimerMs(DataArray *cmd) {
    Timer *timer = DeclaredTimer(cmd);
    return DataNode(timer ? timer->LastMs() : 0.0f);
}

DataNode OnSetTimerMs(DataArray *cmd) {
    Timer *timer = DeclaredTimer(cmd);
    if (timer) timer->SetLastMs(cmd->Float(2));
    return DataNode(0);
}

}

void TimerPreInit() {
    Timer::sDoubleCycles2Ms = 1000.0 / (double)kEeClockHz;
    Timer::sLowCycles2Ms = (float)Timer::sDoubleCycles2Ms;
    Timer::sHighCycles2Ms = (float)(Timer::sDoubleCycles2Ms * 4294967295.0);
}

void TimerInit() {
    DataRegisterFunc(Symbol("print_timers"), OnPrintTimers);
    DataRegisterFunc(Symbol("timer_ms"), OnTimerMs);
    DataRegisterFunc(Symbol("set_timer_ms"), OnSetTimerMs);
    AutoTimer::Init(SystemConfig(Symbol("timer")));
}

void TimerTerminate() {}
