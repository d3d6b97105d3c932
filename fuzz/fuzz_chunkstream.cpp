// Reads any bytes through the chunk stream as a loader would: every byte it gives, chunk by
// chunk, until it ends or fails.
#include "FuzzSupport.h"
#include "os/BufFile.h"
#include "utl/ChunkStream.h"
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (fuzz::Init(false), true);
    (void)sInit;
    fuzz::Run([&] {
        ChunkStream cs(new BufFile(data, (int)size), "fuzz", ChunkStream::kRead, 0x10000, true, true);
        std::vector<char> buf;
        for (int polls = 0; polls < 1000; polls++) {
            if (cs.Eof()) {
                if (cs.Ended()) break;
                continue;
            }
            int n = cs.ChunkBytesLeft();
            buf.resize(n > 0 ? n : 1);
            // In two reads, together exactly what the chunk holds.
            int first = n / 2;
            cs.Read(buf.data(), first);
            cs.Read(buf.data(), n - first);
        }
    });
    return 0;
}
