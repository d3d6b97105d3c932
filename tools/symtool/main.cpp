// Interns the words of its arguments (or of standard input) and prints the symbol-table report.
#include "obj/Data.h"
#include "os/Debug.h"
#include "utl/Symbol.h"
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    Symbol::PreInit(112000, 16000);
    int words = 0;
    if (argc > 1) {
        for (int i = 1; i < argc; i++, words++) Symbol s(argv[i]);
    } else {
        char word[512];
        while (scanf("%511s", word) == 1) {
            Symbol s(word);
            words++;
        }
    }
    TheDebug << "Interned " << words << " words\n";
    DataArray *args = new DataArray(2);
    PrintSymbolTable(args);
    args->Release();
    return 0;
}
