// Loads any bytes as the cached binary form of a script (its array record, plain, and a whole
// scrambled cached file), as the system reads gen/*.dtb files and the type properties of scene
// records.
#include "FuzzSupport.h"
#include "obj/DataDtb.h"
#include "utl/BufStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (fuzz::Init(true), true);
    (void)sInit;
    fuzz::FreshScripts();
    fuzz::Run([&] {
        BufStream plain((void *)data, (int)size, true);
        DataArray *a = nullptr;
        plain >> a;
        if (a) a->Release();
    });
    fuzz::Run([&] {
        BufStream cached((void *)data, (int)size, true);
        if (DataArray *a = ReadCacheStream(cached)) a->Release();
    });
    return 0;
}
