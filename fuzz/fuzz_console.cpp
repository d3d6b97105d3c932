// Types any bytes into the debug console as keys (bytes 0xf0 up are its editing keys, a line end
// is Enter): lines are edited, recalled, completed and run as script text with arithmetic,
// comparisons, variables, printing and messages to the renderer and the parameter editor. The
// cursor must stay inside the line, the history within its length, and every failure inside
// the console's own trap.
#include "FuzzRnd.h"
#include "math/Trig.h"
#include "obj/DataFile.h"
#include "obj/DataFunc.h"
#include "obj/LoadMgr.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/KeyboardMsgs.h"
#include "os/System.h"
#include "render/Console.h"
#include "render/NullRnd.h"
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

// The history length FuzzRnd.h configures.
const int kBuffer = 20;

void Init() {
    fuzz::StartRndObjects("", kPlatformNone);
    // Only functions that end and touch nothing outside: no loops, files or exits.
    const char *safe[] = {"+", "-", "*", "/", "==", "!=", "<", ">", "<=", ">=", "&&", "||", "!", "abs", "min",
                          "max", "mod", "int", "if", "set", "print", "sprint", "size", "elem", "str_elem",
                          "strlen", "symbol"};
    std::vector<std::pair<Symbol, DataFunc *>> keep;
    for (const char *name : safe) {
        if (DataFunc *f = DataFindFunc(Symbol(name))) keep.push_back({Symbol(name), f});
    }
    DataTermFuncs();
    for (auto &k : keep) DataRegisterFunc(k.first, k.second);
    TrigTableInitSize(32);
    TheRnd->Init();
}

const int kKeys[] = {RndConsole::kEscape, RndConsole::kTab,    RndConsole::kUp,   RndConsole::kDown,
                     RndConsole::kBackspace, RndConsole::kDelete, RndConsole::kLeft, RndConsole::kRight,
                     RndConsole::kHome,   RndConsole::kEnd,    RndConsole::kEnter, 314};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    RndConsole *console = TheRnd->Console();
    for (size_t i = 0; i < size; i++) {
        if (!console->Showing()) TheRnd->ShowConsole(true);
        uint8_t b = data[i];
        int key = b == '\n' ? (int)RndConsole::kEnter : b >= 0xf0 ? kKeys[(b - 0xf0) % 12] : b;
        fuzz::Run([&] { console->OnMsg(KeyboardKeyMsg(key)); });
        int len = (int)console->InputLine().length();
        if (console->Cursor() < 0 || console->Cursor() > len) abort();
        if ((int)console->History().size() > kBuffer) abort();
        if (TheDebug.TryCount() != 0) abort();
    }
    TheRnd->ShowConsole(false);
    return 0;
}
