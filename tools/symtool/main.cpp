// Interns words and prints the symbol-table report.
//   symtool WORD...   the words given
//   symtool -         the words of standard input
#include "common/ToolArgs.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "utl/Symbol.h"
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

const char kUsage[] = "symtool WORD...\n"
                      "symtool -        (the words of standard input)\n";

}

int main(int argc, char **argv) {
    std::vector<const char *> words;
    ToolArgs args("symtool", kUsage);
    args.Words(words, "WORD", 1, 100000000);
    // A negative result means carry on; anything else ends the tool as its exit code.
    if (int code = args.Run(argc, argv); code >= 0) return code;
    // A dash stands for standard input only when alone: "symtool - a" interns "-" and "a"
    // themselves.
    bool fromInput = words.size() == 1 && strcmp(words[0], "-") == 0;
    Symbol::PreInit(112000, 16000);
    int count = 0;
    if (fromInput) {
        char word[512];
        // The width leaves one byte for the terminating zero; a 600-character word is read as two,
        // of 511 and 89, and counts twice.
        while (scanf("%511s", word) == 1) {
            Symbol s(word);
            count++;
        }
    } else {
        for (const char *w : words) {
            Symbol s(w);
            // Repeats count too, so "a a" reports 2 words.
            count++;
        }
    }
    TheDebug << "Interned " << count << " words\n";
    DataArray *report = new DataArray(2);
    PrintSymbolTable(report);
    report->Release();
    return 0;
}
