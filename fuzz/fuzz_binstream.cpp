// Reads any bytes as the strings of binary records, in both byte orders, into buffers of the
// sizes the system uses (512 is the one symbols are read through; they are not interned here,
// since symbols are never freed and a long run would fill memory with them).
#include "FuzzSupport.h"
#include "utl/BufStream.h"
#include "utl/Str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (fuzz::Init(false), true);
    (void)sInit;
    for (bool little : {true, false}) {
        fuzz::Run([&] {
            BufStream bs((void *)data, (int)size, little);
            char small[8], name[128], sym[512], text[2048];
            while (!bs.Eof() && !bs.Fail()) {
                bs.ReadString(small, sizeof(small));
                bs.ReadString(name, sizeof(name));
                bs.ReadString(sym, sizeof(sym));
                bs.ReadString(text, sizeof(text));
                String str;
                bs >> str;
            }
        });
    }
    return 0;
}
