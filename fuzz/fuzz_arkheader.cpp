// Reads any bytes as a disc archive header: a bad header must be refused with a reason, never
// read outside its buffer or probe for ever; a header that reads must answer every lookup.
#include "FuzzSupport.h"
#include "os/Archive.h"
#include "os/Debug.h"
#include "utl/BufStream.h"
#include "utl/Symbol.h"
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Init() {
    fuzz::Init(false);
}

const char *const kNames[] = {".", "a", "config", "songs/x.mid", "", "main.hdr"};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size > (1 << 20)) return 0;
    std::vector<char> bytes(data, data + size);
    BufStream s(bytes.data(), (int)bytes.size(), true);
    ArkHeader header;
    String error;
    int version = 0;
    if (!ArkHeaderRead(s, (int)bytes.size(), header, error, version)) return 0;
    for (const char *n : kNames) header.mHash.GetHashValue(n);
    for (int i = 0; i < header.mHash.TableSize(); i++) {
        const char *n = header.mHash.Name(i);
        if (n) header.mHash.GetHashValue(n);
    }
    return 0;
}
