// Script access to the command-line options.
#include "obj/DataFunc.h"
#include "utl/Option.h"

DataNode DataOptionBool(DataArray *cmd) { return DataNode(OptionBool(cmd->Str(1), false) ? 1 : 0); }

DataNode DataOptionStr(DataArray *cmd) {
    // A null default tells a missing option from a given one; when missing, the variable keeps its
    // value.
    const char *value = OptionStr(cmd->Str(1), nullptr);
    if (!value) return DataNode(0);
    if (DataNode *var = cmd->Node(2).Var(cmd)) *var = DataNode(value);
    return DataNode(1);
}

DataNode DataOptionSym(DataArray *cmd) {
    const char *value = OptionStr(cmd->Str(1), nullptr);
    // An empty value counts as missing here, while DataOptionStr stores it and answers 1.
    if (!value || !*value) return DataNode(0);
    if (DataNode *var = cmd->Node(2).Var(cmd)) *var = DataNode(Symbol(value));
    return DataNode(1);
}
