// Reads any bytes as an envelope record, as a sound object's scene record nests it: a bad
// record may be refused or give odd times, but packing it must stay inside the rate tables.
#include "FuzzSupport.h"
#include "os/Debug.h"
#include "audio/ADSR.h"
#include "utl/BufStream.h"
#include "utl/Symbol.h"
#include <cstddef>
#include <cstdint>

namespace {

void Init() {
    fuzz::Init(false);
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    BufStream stream((void *)data, (int)size, true);
    ADSR adsr;
    DebugTry([&] {
        stream >> adsr;
        adsr.SyncPacked();
        // Back from the register form: every rate the record chose has a time.
        ADSR back;
        back.Set(adsr.Packed());
        back.SyncPacked();
    });
    return 0;
}
