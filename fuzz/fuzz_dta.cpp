// Parses any text as a .dta file, as the system reads its configuration and scripts and as the
// cache writer reads them (directives kept as markers), then prints and saves what it made.
#include "FuzzSupport.h"
#include "obj/DataFile.h"
#include "utl/MemStream.h"

namespace {

void Use(DataArray *a) {
    if (!a) return;
    // Printed to nowhere: a text growing by appends costs more than the parse it shows.
    fuzz::NoText text;
    a->Print(text, kDataArray, false);
    MemStream saved;
    saved << a;
    a->Release();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (fuzz::Init(true), true);
    (void)sInit;
    fuzz::FreshScripts();
    std::string text = fuzz::Text(data, size);
    fuzz::Run([&] { Use(DataReadString(text.c_str())); });
    fuzz::Run([&] { Use(DataReadStringForCache(text.c_str())); });
    return 0;
}
