// Reads any bytes as a RIFF WAVE file: its format, markers and sample data, and walks the RIFF
// lists inside it.
#include "FuzzSupport.h"
#include "utl/BufStream.h"
#include "utl/RiffData.h"
#include "utl/RiffList.h"
#include "utl/WavData.h"
#include "utl/WavFile.h"
#include <vector>

namespace {

// Every chunk of every list, each data chunk read to its end.
void Walk(IListChunk &list, int depth) {
    for (const ChunkHeader *h = list.Next(); h; h = list.Next()) {
        if (h->IsList()) {
            if (depth < 8) {
                IListChunk child(list);
                Walk(child, depth + 1);
            }
            continue;
        }
        IDataChunk chunk(list);
        char buf[256];
        while (!chunk.Eof() && !chunk.Fail()) chunk.Read(buf, sizeof(buf));
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (fuzz::Init(false), true);
    (void)sInit;
    fuzz::Run([&] {
        BufStream bs((void *)data, (int)size, true);
        WaveFile wav(bs);
        WaveFileData samples(wav);
        std::vector<char> buf(4096);
        while (!samples.Eof() && !samples.Fail()) samples.Read(buf.data(), (int)buf.size());
    });
    fuzz::Run([&] {
        BufStream bs((void *)data, (int)size, true);
        IListChunk riff(bs, true);
        Walk(riff, 0);
    });
    return 0;
}
