// Built-ins for output, text building, notices, failure, exit and timing.
#include "obj/DataFuncBuiltins.h"
#include "utl/DebugStream.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <chrono>
#include <vector>

namespace {

// The formatted text of the command. Each value is read by the kind of its conversion, so a
// script's mistake fails as the typed readers fail, with the script's file and line.
const char *Format(DataArray *cmd) {
    String fmt = cmd->Str(1);
    // The arguments are evaluated before the formatter takes its output buffer: they may build
    // messages of their own, and the buffers are reused after a few of those.
    std::vector<DataNode> args;
    for (int i = 2; i < cmd->Size(); i++) args.push_back(cmd->Evaluate(i));
    FormatString fs(fmt.c_str());
    for (const DataNode &arg : args) {
        switch (fs.CurrentType()) {
        case FormatString::kInt: fs << arg.LiteralInt(cmd); break;
        case FormatString::kFloat: fs << arg.LiteralFloat(cmd); break;
        case FormatString::kStr: fs << arg.LiteralStr(cmd); break;
        // A value for a segment without a conversion: the formatter's own failure.
        default: fs << arg; break;
        }
    }
    return fs.Str();
}

void PrintNodes(DataArray *cmd, int from, int to, TextStream &ts) {
    for (int i = from; i < to; i++) cmd->Evaluate(i).Print(ts, false);
}

}

DataNode DataPrintf(DataArray *cmd) {
    DebugPrint(Format(cmd));
    return DataNode();
}

DataNode DataSprintf(DataArray *cmd) { return DataNode(Format(cmd)); }

DataNode DataPrint(DataArray *cmd) {
    PrintNodes(cmd, 1, cmd->Size(), DebugStream());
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
    DebugNotify(s.c_str());
#endif
    return DataNode();
}

DataNode DataFailFunc(DataArray *cmd) {
#ifdef ORV_DEBUG
    String s;
    PrintNodes(cmd, 1, cmd->Size(), s);
    DebugPrint(MakeString("%d\n", cmd->Line()));
    DebugFail(s.c_str());
#endif
    return DataNode();
}

DataNode DataExit(DataArray *cmd) { DebugQuit(0); }

DataNode DataTime(DataArray *cmd) {
    int first = 1;
    while (first < cmd->Size() && cmd->Type(first) != kDataCommand) first++;
    PrintNodes(cmd, 1, first, DebugStream());
#ifdef ORV_DEBUG
    if (first == 1) DebugPrint(MakeString("Timing %s, line %d:", cmd->File(), cmd->Line()));
#endif
    // A host stopwatch stands in for the cycle-counter timer.
    auto start = std::chrono::steady_clock::now();
    for (int i = first; i < cmd->Size(); i++) DataRunCommand(cmd, i);
    std::chrono::duration<float, std::milli> elapsed = std::chrono::steady_clock::now() - start;
    float ms = elapsed.count();
#ifdef ORV_DEBUG
    DebugPrint(MakeString(" %f ms\n", ms));
#endif
    return DataNode(ms);
}
