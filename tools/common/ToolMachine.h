#pragma once
// The machine a tool runs the engine on (platform/Machine.h): the devices', the link's and the
// kernels' faults through the failure service, and the outputs and input of the command line
// taken out of it before the engine reads the rest.
//   ToolMachineStart()      before SystemInit (and before the tool changes folder: a timeline
//                           is named from where it starts)
//   ToolMachineStopAtExit() after SystemInit: the outputs are ended (the WAV file of -audio_out
//                           completed and put in place) first thing when the program exits,
//                           before the system shuts down
//   ToolMachineFinish()     the exit status: a tool ends 0 only when every output it was asked
//                           for is whole; each that is not is said on standard error
#include "os/Debug.h"
#include "platform/Machine.h"
#include "utl/MakeString.h"
#include <cstdio>
#include <string>
#include <vector>

inline void ToolMachineFault(const char *text) { TheDebug.Fail(MakeString("%s", text)); }

// False, with the reason, when an input or output the tool was asked for cannot be had; the
// headless fallbacks are said in the log.
inline bool ToolMachineStart(int &argc, char **argv, std::string &error) {
    Machine &m = TheMachine();
    m.SetFaultHook(ToolMachineFault);
    std::vector<MachineNote> notes;
    m.StartOutputs(argc, argv, notes);
    error.clear();
    for (const MachineNote &n : notes) {
        switch (n.kind) {
        case MachineNote::kNotice: TheDebug.Notify(MakeString("%s", n.text.c_str())); break;
        case MachineNote::kLog: TheDebug << MakeString("%s", n.text.c_str()); break;
        case MachineNote::kError:
            if (error.empty()) error = n.text;
            break;
        }
    }
    return error.empty();
}

struct ToolMachineOutputs {
    bool stopped = false;
    std::vector<std::string> errors;
};

inline ToolMachineOutputs &ToolMachineState() {
    static ToolMachineOutputs sState;
    return sState;
}

inline void ToolMachineStop() {
    ToolMachineOutputs &s = ToolMachineState();
    if (s.stopped) return;
    s.stopped = true;
    TheMachine().StopOutputs(s.errors);
}

inline void ToolMachineStopAtExit() { TheDebug.AddExitCallback(ToolMachineStop); }

// Ends the outputs if the exit has not; `code` when each is whole, else 1 (a code that already
// says a failure stays), after one line "TOOL: reason" a failed output.
inline int ToolMachineFinish(const char *tool, int code) {
    ToolMachineStop();
    ToolMachineOutputs &s = ToolMachineState();
    for (const std::string &e : s.errors) fprintf(stderr, "%s: %s\n", tool, e.c_str());
    fflush(stderr);
    return code == 0 && !s.errors.empty() ? 1 : code;
}
