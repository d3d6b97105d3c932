// Built-ins for output, text building, notices, failure, exit and timing.
#include "obj/DataFuncBuiltins.h"
#include "os/Debug.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <chrono>
#include <vector>

namespace {

bool Fits(FormatString::Type conversion, DataType kind) {
    switch (conversion) {
    case FormatString::kInt:
        return kind == kDataInt;
    case FormatString::kFloat:
        return kind == kDataFloat || kind == kDataInt;
    case FormatString::kStr:
        return kind == kDataSymbol || kind == kDataString;
    default:
        return false;
    }
}

String Quoted(const DataNode &n) {
    String s;
    n.Print(s, true);
    return s;
}

// The formatted text of the command, or null after a failure. Every argument is checked
// against its conversion first, so a script's mistake names the script's file and line.
const char *Format(DataArray *cmd, const char *name) {
    String fmt = cmd->Str(1);
    // The arguments are evaluated before the formatter takes its output buffer: they may build
    // messages of their own, and the buffers are reused after a few of those.
    std::vector<DataNode> args;
    for (int i = 2; i < cmd->Size(); i++) args.push_back(cmd->Evaluate(i));
    FormatString fs(fmt.c_str());
    for (int i = 2; i < cmd->Size(); i++) {
        const DataNode &arg = args[i - 2];
        FormatString::Type conversion = fs.CurrentType();
        if (conversion == FormatString::kNone) {
            TheDebug.Fail(MakeString("%s: more arguments than conversions in \"%s\" (file %s, line %d)",
                                     name, fmt.c_str(), cmd->File(), cmd->Line()));
            return nullptr;
        }
        if (!Fits(conversion, arg.Type())) {
            TheDebug.Fail(MakeString(
                "%s: argument %d, %s, does not fit its conversion in \"%s\" (file %s, line %d)", name,
                i - 1, Quoted(arg).c_str(), fmt.c_str(), cmd->File(), cmd->Line()));
            return nullptr;
        }
        fs << arg;
    }
    if (fs.CurrentType() != FormatString::kNone) {
        TheDebug.Fail(MakeString("%s: fewer arguments than conversions in \"%s\" (file %s, line %d)",
                                 name, fmt.c_str(), cmd->File(), cmd->Line()));
        return nullptr;
    }
    return fs.Str();
}

void PrintNodes(DataArray *cmd, int from, int to, TextStream &ts) {
    for (int i = from; i < to; i++) cmd->Evaluate(i).Print(ts, false);
}

}

DataNode DataPrintf(DataArray *cmd) {
    if (const char *text = Format(cmd, "printf")) TheDebug << text;
    return DataNode();
}

DataNode DataSprintf(DataArray *cmd) {
    const char *text = Format(cmd, "sprintf");
    return DataNode(text ? text : "");
}

DataNode DataPrint(DataArray *cmd) {
    PrintNodes(cmd, 1, cmd->Size(), TheDebug);
    return DataNode();
}

DataNode DataSprint(DataArray *cmd) {
    String s;
    PrintNodes(cmd, 1, cmd->Size(), s);
    return DataNode(s);
}

DataNode DataNotify(DataArray *cmd) {
#ifdef ORV_DEBUG
    String s;
    PrintNodes(cmd, 1, cmd->Size(), s);
    TheDebug.Notify(s.c_str());
#endif
    return DataNode();
}

DataNode DataFailFunc(DataArray *cmd) {
#ifdef ORV_DEBUG
    String s;
    PrintNodes(cmd, 1, cmd->Size(), s);
    TheDebug << MakeString("%d\n", cmd->Line());
    TheDebug.Fail(s.c_str());
#endif
    return DataNode();
}

DataNode DataExit(DataArray *cmd) { TheDebug.Exit(0); }

DataNode DataTime(DataArray *cmd) {
    int first = 1;
    while (first < cmd->Size() && cmd->Type(first) != kDataCommand) first++;
    PrintNodes(cmd, 1, first, TheDebug);
#ifdef ORV_DEBUG
    if (first == 1) TheDebug << MakeString("Timing %s, line %d:", cmd->File(), cmd->Line());
#endif
    // A host stopwatch stands in for the cycle-counter timer.
    auto start = std::chrono::steady_clock::now();
    for (int i = first; i < cmd->Size(); i++) DataRunCommand(cmd, i);
    std::chrono::duration<float, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    float ms = elapsed.count();
#ifdef ORV_DEBUG
    TheDebug << MakeString(" %f ms\n", ms);
#endif
    return DataNode(ms);
}
