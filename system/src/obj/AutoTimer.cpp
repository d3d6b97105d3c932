#include "obj/AutoTimer.h"
#include "obj/Data.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"

std::vector<Timer *> AutoTimer::sTimers;

namespace {
// Every named timer ever declared: callers keep pointers to them in function statics, so they
// live as long as the program.
std::vector<Timer *> &AllTimers() {
    static std::vector<Timer *> *sAll = new std::vector<Timer *>;
    return *sAll;
}

Timer *KeptTimer(Symbol name) {
    for (Timer *t : AllTimers()) {
        if (t->Name() == name) {
            *t = Timer(name);
            return t;
        }
    }
    Timer *t = new Timer(name);
    AllTimers().push_back(t);
    return t;
}
}

Timer *AutoTimer::GetTimer(Symbol name) {
    for (Timer *t : sTimers)
        if (t->Name() == name) return t;
    return nullptr;
}

void AutoTimer::PrintTimers(bool worst) {
    DebugPrint(MakeString("%s TIMES:\n", worst ? "WORST" : "LAST"));
    for (Timer *t : sTimers) {
        DebugPrint(MakeString("%s %s\n", t->Name().Str(), FormatTime(worst ? t->WorstMs() : t->LastMs())));
    }
}

void AutoTimer::Init(DataArray *config) {
    sTimers.clear();
    if (!config) return;
    // The timer a budget belongs to: the one named just before it, even when that name was
    // declared earlier already.
    Timer *named = nullptr;
    for (int i = 1; i < config->Size(); i++) {
        const DataNode &n = config->Node(i);
        if (n.Type() == kDataSymbol) {
            Symbol name = n.Sym(config);
            named = GetTimer(name);
            if (named) continue;
            named = KeptTimer(name);
            sTimers.push_back(named);
        } else if (n.Type() == kDataArray) {
            DataArray *a = n.Array(config);
            if (a->Size() < 2 || a->Type(0) != kDataSymbol || a->Sym(0) != Symbol("budget")) continue;
            if (!named) {
                DebugNotify(MakeString("timer budget before any timer (file %s, line %d)",
                                           a->File().Str(), a->Line()));
                continue;
            }
            named->SetBudget(a->Float(1));
        }
    }
}
