#pragma once
// What the fuzz targets share: the system started once, quietly, with failures coming back as
// exceptions, and a run of one input that catches what bad input may cause (a failure report,
// an exit) and nothing else.
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "obj/DataUtl.h"
#include "os/Debug.h"
#include "utl/Symbol.h"
#include "utl/TextStream.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <string>

namespace fuzz {

inline void Quiet(bool &, char *) {}

// Text that goes nowhere: the debug output, and what a target prints.
class NoText : public TextStream {
public:
    virtual void Print(const char *) {}
};

// The symbols and a failure service that reports to no one; with `scripts`, the script core,
// without any function scripts could call (input must not run what it likes).
inline void Init(bool scripts) {
    Symbol::PreInit(112000, 16000);
    Symbol::Init();
    Debug::SetExitThrows(true);
    TheDebug.SetModalCallback(Quiet);
    static NoText sNoText;
    TheDebug.SetReflect(&sNoText);
    if (scripts) {
        DataInit();
        DataTermFuncs();
    }
}

// The script core afresh for an input: what the previous one defined (macros) goes.
inline void FreshScripts() {
    DataTerminate();
    DataInit();
    DataTermFuncs();
}

// Runs the work on one input: a failure or an exit is an answer, a crash is not.
template <class F> void Run(F work) {
    try {
        DebugTry(work);
    } catch (const DebugExit &) {
    }
}

// A new folder under /tmp named PREFIX_XXXXXX, removed with what it holds when the fuzzer
// exits, so that runs leave nothing behind.
inline std::string ScratchFolder(const char *prefix) {
    static std::string sFolder;
    if (!sFolder.empty()) return sFolder;
    std::string path = std::string("/tmp/") + prefix + "_XXXXXX";
    if (!mkdtemp(&path[0])) abort();
    sFolder = path;
    atexit([] {
        nftw(sFolder.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    });
    return sFolder;
}

inline std::string Text(const uint8_t *data, size_t size) { return std::string((const char *)data, size); }

} // namespace fuzz
