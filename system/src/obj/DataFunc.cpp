// The script function table.
#include "obj/DataFunc.h"
#include "obj/DataFuncBuiltins.h"
#include "obj/ObjFuncs.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Symbol.h"
#include <map>

namespace {
// Keeps the map from script names to native functions that registration fills and lookups read.
// DataInitFuncs loads the built-ins and then calls ObjFuncsInit; DataTermFuncs empties the map.
// The flag below exists just to run MemTrackFuncsInstall during static start-up. That happens
// before gDataFuncs, defined further down, is constructed, so the call must not register anything
// itself.
const bool gMemTrackFuncs = (MemTrackFuncsInstall(), true);
}

DataNode PrintSymbolTable(DataArray *args) {
    // Node 0 is the function, so a size of 2 means one argument was given. The argument is not
    // evaluated here, so even a 0 passes true.
    SymbolPrintTable(args && args->Size() >= 2);
    return DataNode(0);
}

namespace {

std::map<Symbol, DataFunc *> gDataFuncs;

}

void DataRegisterFunc(Symbol name, DataFunc *func) {
#ifdef ORV_DEBUG
    // Registering the same pair again passes silently. With this check compiled out, a later
    // function replaces the earlier one.
    auto it = gDataFuncs.find(name);
    if (it != gDataFuncs.end() && it->second != func) {
        DebugFail(MakeString("Can't register different func %s", name));
        return;
    }
#endif
    gDataFuncs[name] = func;
}

DataFunc *DataFindFunc(Symbol name) {
    // Uses find because indexing would add a null entry for an unknown name.
    auto it = gDataFuncs.find(name);
    return it == gDataFuncs.end() ? nullptr : it->second;
}

// Scans by value, since the map is keyed by name. For a function held under several names, the
// first in key order is returned.
const char *DataFuncName(DataFunc *func) {
    for (auto &entry : gDataFuncs) {
        if (entry.second == func) return entry.first.Str();
    }
    return nullptr;
}

void DataInitFuncs() {
    static const struct {
        const char *name;
        DataFunc *func;
    } kBuiltins[] = {
        {"printf", DataPrintf},
        {"sprintf", DataSprintf},
        {"sprint", DataSprint},
        {"foreach", DataForEach},
        {"foreach_int", DataForEachInt},
        {"min", DataMin},
        {"max", DataMax},
        {"+", DataAdd},
        {"+=", DataAddEq},
        {"-", DataSub},
        {"-=", DataSubEq},
        {"*", DataMultiply},
        {"*=", DataMultiplyEq},
        {"/", DataDivide},
        {"/=", DataDivideEq},
        {"mod", DataMod},
        {"symbol", DataSymbol},
        {"int", DataInt},
        {"set", DataSet},
        {"if_else", DataIfElse},
        {"if", DataIf},
        {"==", DataEq},
        {"!=", DataNe},
        {"<=", DataLe},
        {"<", DataLt},
        {">=", DataGe},
        {">", DataGt},
        {"!", DataNot},
        {"&&", DataAnd},
        {"||", DataOr},
        {"&", DataBitAnd},
        {"|", DataBitOr},
        {"while", DataWhile},
        {"do", DataDo},
        {"print", DataPrint},
        {"time", DataTime},
        {"random_int", DataRandomInt},
        {"random_float", DataRandomFloat},
        {"random_elem", DataRandomElem},
        {"notify", DataNotify},
        {"fail", DataFailFunc},
        {"switch", DataSwitch},
        {"cond", DataCond},
        {"literal", DataLiteral},
        {"eval", DataEval},
        {"reverse_interp", DataReverseInterp},
        {"interp", DataInterp},
        {"++", DataIncrement},
        {"--", DataDecrement},
        {"run", DataRun},
        {"exit", DataExit},
        {"var", DataVar},
        {"pack_color", DataPackColor},
        {"unpack_color", DataUnpackColor},
        {"option_bool", DataOptionBool},
        {"option_str", DataOptionStr},
        {"option_sym", DataOptionSym},
        {"print_symbol_table", PrintSymbolTable},
    };
    for (const auto &b : kBuiltins) DataRegisterFunc(b.name, b.func);
    // Those for arrays, objects and text too, so that configuration scripts read before the
    // object model starts can call them; without directories their lookups find nothing.
    ObjFuncsInit();
}

// Entries added by other modules go too, so they have to be registered again after a restart.
void DataTermFuncs() { gDataFuncs.clear(); }
