// Built-ins for text.
#include "obj/Data.h"
#include "obj/DataFunc.h"
#include "obj/ObjFuncs.h"
#include "utl/Fail.h"
#include "utl/File.h"
#include "obj/Locale.h"
#include "utl/Str.h"
#include <cstring>
#include <vector>

namespace {

DataNode DataBasename(DataArray *cmd) { return DataNode(FileGetBase(cmd->Str(1))); }

DataNode DataHasSubstr(DataArray *cmd) {
    // Copied because evaluating the second argument may run script that frees or changes this
    // text. Nothing is evaluated after the second, so a plain pointer does for it. An empty part
    // is found in any text.
    String text = cmd->Str(1);
    const char *part = cmd->Str(2);
    return DataNode(strstr(text.c_str(), part) ? 1 : 0);
}

DataNode DataStrNEq(DataArray *cmd) {
    String a = cmd->Str(1);
    String b = cmd->Str(2);
    int n = cmd->Int(3);
    // Zero characters are equal by definition, and a negative count must not reach the cast, where
    // it would become a huge size. "abcd" and "abxy" match for 2 and differ for 3.
    if (n <= 0) return DataNode(1);
    return DataNode(strncmp(a.c_str(), b.c_str(), (size_t)n) == 0 ? 1 : 0);
}

// The bytes the replaced text needs with its terminator, counted the way SearchReplace scans.
size_t ReplacedSize(const char *text, const char *from, const char *to) {
    size_t fromLen = strlen(from), toLen = strlen(to), size = strlen(text) + 1;
    // An empty pattern would match forever without advancing, and a replacement that is no longer
    // than the pattern can't outgrow the original size.
    if (fromLen == 0 || toLen <= fromLen) return size;
    // Matches don't overlap. For "a.b.c" with "." replaced by "--", the size starts at 6 and gains
    // 1 twice: 8 bytes for "a--b--c" and its terminator.
    for (const char *p = strstr(text, from); p; p = strstr(p + fromLen, from)) size += toLen - fromLen;
    return size;
}

DataNode DataSearchReplace(DataArray *cmd) {
    String text = cmd->Str(1);
    String from = cmd->Str(2);
    String to = cmd->Str(3);
    // Sized from the input, so no result is ever cut or written past its buffer.
    std::vector<char> out(ReplacedSize(text.c_str(), from.c_str(), to.c_str()));
    // On failure the function returns before the variable is looked up, so it keeps its old value.
    if (!SearchReplace(text.c_str(), from.c_str(), to.c_str(), out.data(), (int)out.size())) return DataNode(0);
    DataNode *var = cmd->Node(4).Var(cmd);
    if (var) *var = DataNode(out.data());
    return DataNode(1);
}

DataNode DataLocalize(DataArray *cmd) {
    Symbol token = cmd->Sym(1);
    // Without a second argument the flag is true; a second argument of 0 or less turns it off.
    bool fail = cmd->Size() < 3 || cmd->Int(2) > 0;
    const char *text = TheLocale.Localize(token, fail);
    return DataNode(text ? text : "");
}

}

void ObjFuncsTextInit() {
    DataRegisterFunc("basename", DataBasename);
    DataRegisterFunc("has_substr", DataHasSubstr);
    DataRegisterFunc("strneq", DataStrNEq);
    DataRegisterFunc("search_replace", DataSearchReplace);
    DataRegisterFunc("localize", DataLocalize);
}
