#pragma once
// The start of a tool that reads files with the engine: symbols, files and the script core,
// failures and notices to standard error, and failures that come back to the tool's own
// catching point instead of ending the process half-way.
#include "obj/DataUtl.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/System.h"
#include "utl/Symbol.h"
#include <cstdio>

inline void ToolStderrModal(bool &fail, char *text) {
    fprintf(stderr, fail ? "%s\n" : "NOTIFY: %s\n", text);
    fflush(stderr);
}

// The debug output too, so that standard output holds nothing but the tool's answer.
class ToolStderrStream : public TextStream {
public:
    virtual void Print(const char *str) { fputs(str, stderr); }
};

inline void ToolStart(const char *argv0) {
    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    gSystemArgs.assign(1, argv0);
    gUsingTool = true;
    Debug::SetExitThrows(true);
    TheDebug.SetModalCallback(ToolStderrModal);
    static ToolStderrStream sErr;
    TheDebug.SetReflect(&sErr);
    FileInit();
    DataInit();
}
