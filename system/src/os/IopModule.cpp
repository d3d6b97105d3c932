/*
 * Turns configuration entries into module load calls. LoadIOPModules walks the list and hands each
 * entry that is not switched off to LoadOneIrx, which completes the file name and packs the
 * arguments into one block. ParseIrxArg and ParseIrxArray call each other to work out nested
 * arguments, writing the text into a buffer of the caller's, which they empty first.
 */
#include "os/IopModule.h"
#include "os/Debug.h"
#include "os/File.h"
#include "os/System.h"
#include "platform/iop/IopBoot.h"
#include "platform/iop/IopModules.h"
#include <cstring>

namespace {

// The size must be exactly 2: an entry such as (name 0 "x") still counts as one to load.
bool SwitchedOff(const DataArray *entry) {
    return entry->Size() == 2 && entry->Type(1) == kDataInt && entry->Node(1).LiteralInt(entry) == 0;
}

}

char GetConfigExt() { return 'r'; }

void ParseIrxArg(char *out, int size, const DataNode &arg) {
    if (!out || size <= 0) return;
    out[0] = 0;
    DataType t = arg.Type();
    if (t == kDataArray || t == kDataCommand) {
        ParseIrxArray(out, size, (DataArray *)arg.Value());
        return;
    }
    if (t == kDataSymbol || t == kDataString) {
        const char *src = arg.LiteralStr();
        if (!ORV_CHECK((int)strlen(src) < size)) return;
        strcpy(out, src);
        return;
    }
    TheDebug.Fail("irx arg must be be either string or command");
}

void ParseIrxArray(char *out, int size, const DataArray *arg) {
    if (!out || size <= 0) return;
    out[0] = 0;
    if (!arg || arg->Size() < 1 || arg->Type(0) != kDataSymbol) {
        TheDebug.Fail(MakeString("Illegal command in irx argument parser:%s", ""));
        return;
    }
    Symbol head = arg->Sym(0);
    if (head == Symbol("concat")) {
        // Each nested level has its own item buffer, so (concat "a" (concat "b" "c")) builds "bc"
        // on its own before joining it to give "abc".
        for (int i = 1; i < arg->Size(); i++) {
            char item[kIrxArgSize];
            ParseIrxArg(item, sizeof(item), arg->Node(i));
            if (!ORV_CHECK(strlen(out) + strlen(item) + 1 < (size_t)size)) return;
            strcat(out, item);
        }
    } else if (head == Symbol("file")) {
        FileQualifiedFilename(out, size, arg->Str(1));
    } else {
        TheDebug.Fail(MakeString("Illegal command in irx argument parser:%s", head.Str()));
    }
}

int LoadOneIrx(const DataArray *entry) {
    DiscSetting disc;
    // The modules come from the host for the time of the call.
    if (gHostConfig) SetUsingCD(false);
    char name[kIrxArgSize];
    const char *given = entry->Str(0);
    if (!ORV_CHECK((int)strlen(given) < kIrxArgSize)) return -1;
    strcpy(name, given);
    // The letter goes into a copy, so the entry's own text stays as configured: "snd%.irx" becomes
    // "sndr.irx".
    for (char *c = name; *c; c++)
        if (*c == '%') *c = GetConfigExt();
    char qualified[kIrxArgSize];
    FileQualifiedFilename(qualified, sizeof(qualified), name);
    if (!qualified[0]) return -1;
    char block[kIrxArgsSize];
    int length = 0;
    // The arguments lie end to end, each with its terminator: "-a" and "12" take 3 + 3 bytes, so
    // length ends at 6.
    for (int i = 1; i < entry->Size(); i++) {
        char arg[kIrxArgSize];
        ParseIrxArg(arg, sizeof(arg), entry->Node(i));
        int n = (int)strlen(arg) + 1;
        if (length + n > kIrxArgsSize) {
            TheDebug.Fail(MakeString("The arguments of %s take more than %d bytes (file %s, line %d)", name,
                                     kIrxArgsSize, entry->File().Str(), entry->Line()));
            return -1;
        }
        memcpy(block + length, arg, n);
        length += n;
    }
    return sceSifLoadModule(qualified, length, length ? block : nullptr);
}

DataNode DataIopModuleAvailable(DataArray *cmd) {
    const char *given = cmd->Str(1);
    char name[kIrxArgSize];
    // LoadOneIrx refuses a name this long as well, so the answer is 0, here without an error.
    if ((int)strlen(given) >= kIrxArgSize) return DataNode(0);
    strcpy(name, given);
    for (char *c = name; *c; c++)
        if (*c == '%') *c = GetConfigExt();
    return DataNode(IopModuleAvailable(name) ? 1 : 0);
}

bool LoadIOPModules(const DataArray *list) {
    if (!list) return false;
    bool ok = true;
    // Node 0 is the list's own head. A list whose entries are all switched off gives true, a null
    // list false.
    for (int i = 1; i < list->Size(); i++) {
        DataArray *entry = list->Array(i);
        if (SwitchedOff(entry)) continue;
        int result = LoadOneIrx(entry);
        if (result < 0) {
            TheDebug << MakeString("LoadIOPModules: %s failed to load (%d)\n", entry->Str(0), result);
            ok = false;
        }
    }
    return ok;
}
