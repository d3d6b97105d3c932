#pragma once
// The machine a tool runs the engine on (platform/Machine.h): the devices', the link's and the
// kernels' faults through the failure service, and the outputs and input of the command line
// taken out of it before the engine reads the rest.
//   ToolMachineStart()      before SystemInit (and before the tool changes folder: a timeline
//                           is named from where it starts)
//   ToolMachineStopAtExit() after SystemInit: the WAV file of -audio_out is completed and put in
//                           place first thing when the program exits, before the system shuts
//                           down
#include "os/Debug.h"
#include "platform/Machine.h"
#include "utl/MakeString.h"
#include <string>
#include <vector>

inline void ToolMachineFault(const char *text) { TheDebug.Fail(MakeString("%s", text)); }

// False, with the reason, when an input the tool was asked for cannot be had; bad options are
// notices, and outputs it cannot have are said in the log.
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

inline void ToolMachineStop() {
    std::string error;
    if (!TheMachine().StopOutputs(error)) TheDebug.Notify(MakeString("-audio_out: %s", error.c_str()));
}

inline void ToolMachineStopAtExit() { TheDebug.AddExitCallback(ToolMachineStop); }
