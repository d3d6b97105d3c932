// Loads any bytes as the cached binary form of a script (its array record, plain, and a whole
// scrambled cached file), as the system reads gen/*.dtb files and the type properties of scene
// records. A whole file is read twice, from memory and from a stream a record at a time: the
// two must agree on the array, the failure and where the stream is left.
#include "FuzzSupport.h"
#include "obj/DataDtb.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdlib>
#include <cstring>

namespace {

// A digest of the array's kinds, values and texts, over at most a budget of nodes: macros can
// share arrays, so the whole tree may be far larger than the input.
void Digest(const DataArray *a, uint64_t &h, int &budget) {
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 0x100000001B3ull; };
    mix((uint64_t)a->Size());
    mix((uint64_t)a->Line());
    for (int i = 0; i < a->Size() && budget > 0; i++, budget--) {
        const DataNode &n = a->Node(i);
        mix((uint64_t)n.Type());
        if (n.Type() == kDataString) {
            for (const char *p = ((const DataArray *)n.Value())->Text(); *p; p++) mix((unsigned char)*p);
        } else if ((n.Type() & kDataArray) && n.Value()) {
            Digest((const DataArray *)n.Value(), h, budget);
        } else {
            // Symbols are interned, variables live on: their addresses are stable.
            mix((uint64_t)n.Value());
        }
    }
}

struct Outcome {
    uint64_t digest = 0;
    std::string failure;
    int tell = 0;
    bool failed = false;
};

Outcome ReadCached(BinStream &s) {
    Outcome o;
    fuzz::FreshScripts();
    DebugTry(
        [&] {
            if (DataArray *a = ReadCacheStream(s)) {
                int budget = 100000;
                o.digest = 1469598103934665603ull;
                Digest(a, o.digest, budget);
                a->Release();
            }
        },
        &o.failure);
    o.tell = s.Tell();
    o.failed = s.Fail();
    return o;
}

}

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
    Outcome fromMemory, fromStream;
    fuzz::Run([&] {
        BufStream cached((void *)data, (int)size, true);
        fromMemory = ReadCached(cached);
    });
    fuzz::Run([&] {
        MemStream stream;
        if (size > 0) stream.Write(data, (int)size);
        stream.Seek(0, BinStream::kSeekBegin);
        fromStream = ReadCached(stream);
    });
    if (fromMemory.digest != fromStream.digest || fromMemory.failure != fromStream.failure ||
        fromMemory.tell != fromStream.tell || fromMemory.failed != fromStream.failed)
        abort();
    return 0;
}
