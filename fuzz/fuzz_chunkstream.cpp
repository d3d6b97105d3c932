// Reads any bytes through the chunk stream as a loader would: every byte it gives, chunk by
// chunk, until it ends or fails.
#include "os/BufFile.h"
#include "os/Debug.h"
#include "utl/ChunkStream.h"
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {
void Quiet(bool &, char *) {}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (TheDebug.SetModalCallback(Quiet), true);
    (void)sInit;
    ChunkStream cs(new BufFile(data, (int)size), "fuzz", ChunkStream::kRead, 0x10000, true, true);
    std::vector<char> buf;
    for (int polls = 0; polls < 1000; polls++) {
        if (cs.Eof()) {
            if (cs.Ended()) break;
            continue;
        }
        int n = cs.ChunkBytesLeft();
        buf.resize(n > 0 ? n : 1);
        // In two reads, the second one past the chunk's end.
        int first = n / 2;
        cs.Read(buf.data(), first);
        cs.Read(buf.data(), n - first);
    }
    return 0;
}
