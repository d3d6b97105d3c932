/*
 * Title-cases a text in one pass over a shortened copy.
 */
#include "game/meta/HeadlineFormat.h"
#include "obj/Data.h"
#include <cctype>
#include <string>

namespace {

const size_t kMaxChars = 63;

}

String HeadlineFormat(const char *text) {
    std::string s(text ? text : "");
    if (s.size() > kMaxChars) s.resize(kMaxChars);
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = (unsigned char)s[i];
        // Reading the already changed previous character is fine, as case doesn't affect isalnum.
        // An apostrophe starts a word: "don't" becomes "Don'T".
        bool wordStart = i == 0 || !isalnum((unsigned char)s[i - 1]);
        s[i] = (char)(wordStart ? toupper(c) : tolower(c));
    }
    return String(s.c_str());
}

DataNode HeadlineFormatFunc(DataArray *cmd) {
    *cmd->Node(2).Var(cmd) = DataNode(HeadlineFormat(cmd->Str(1)));
    return DataNode(1);
}
