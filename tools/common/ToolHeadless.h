#pragma once
// The run of a tool that plays the game headless in virtual time (songtool, careertool), once
// its command line is read: failures and notes go to standard error, which also takes the debug
// output, so standard output holds only the results; the machine's outputs and inputs are taken
// out of `engineArgs`, the system starts on `configFile` and the clock runs real only where the
// sound plays aloud. Then `play` runs; what it returns is the exit status (through
// ToolMachineFinish). A failure inside `play` is one line "TOOL: text" (`said` may reword the
// text) and ends the process at once: the play's objects are half made, so nothing takes them
// apart. A tool that uses this links orv_iop_synth.
#include "common/ToolAudio.h"
#include "common/ToolMachine.h"
#include "common/ToolStart.h"
#include "os/Debug.h"
#include "os/System.h"
#include "platform/ee/ClockControl.h"
#include <cstdio>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

inline int ToolRunHeadless(const char *tool, std::vector<char *> &engineArgs, const std::string &configFile,
                           const std::function<int()> &play,
                           const std::function<std::string(const std::string &)> &said = nullptr) {
    Debug::SetExitThrows(true);
    TheDebug.SetModalCallback(ToolStderrModal);
    static ToolStderrStream sErr;
    TheDebug.SetReflect(&sErr);
    ClockSetMode(kClockVirtual);
    ToolAudioInit();
    int code = 1;
    try {
        int n = (int)engineArgs.size();
        std::string unusable;
        if (!ToolMachineStart(n, engineArgs.data(), unusable)) {
            fprintf(stderr, "%s: %s\n", tool, unusable.c_str());
            return 1;
        }
        engineArgs.resize(n);
        SystemInit((int)engineArgs.size(), engineArgs.data(), configFile.c_str());
        ToolMachineStopAtExit();
        ToolAudioStartClock();
        std::string err;
        if (!DebugTry([&] { code = play(); }, &err)) {
            fprintf(stderr, "%s: %s\n", tool, said ? said(err).c_str() : err.c_str());
            fflush(stderr);
            _exit(ToolMachineFinish(tool, 1));
        }
        TheDebug.Exit(code);
    } catch (const DebugExit &e) {
        code = e.Code();
    }
    fflush(stdout);
    return ToolMachineFinish(tool, code);
}
