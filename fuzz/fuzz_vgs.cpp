// Reads any bytes as a song's stream file, in either layout, as a stream does: the factory
// takes the header or refuses it, and the reader then places blocks into the channels' rings
// poll by poll, with a start position, a loop and rings of the sizes the first bytes choose.
// Every block placed must be a whole block naming its own channel (VGS) or carrying it (the
// older layout), and positions must stay whole blocks inside the file.
#include "FuzzSamples.h"
#include "os/Debug.h"
#include "audio/Stream.h"
#include "audio/VAGFileReader.h"
#include "audio/VAGFileReader_Old.h"
#include "audio/VAGReaderFactory.h"
#include "utl/StreamingBuffer.h"
#include "utl/TextStream.h"
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

const int kOptionBytes = 4;
const int kMostPolls = 200;

// The readers' warnings (a block per bad channel id) would be most of the run's time.
class Quiet : public TextStream {
public:
    virtual void Print(const char *) {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzSamplesInit();
    static Quiet sQuiet;
    TheDebug.SetReflect(&sQuiet);
    if (size < kOptionBytes + 1) return 0;
    // Options: the start (in 10 ms), the jump (none, from the end, from a time back), the
    // rings' size (in 16-byte blocks, 0 for 64 KB) and how much each drain takes.
    float startMs = data[0] * 10.0f;
    int jump = data[1] % 3;
    int ringBytes = data[2] ? data[2] * 16 : 65536;
    int drainBytes = (data[3] % 8 + 1) * 16;
    std::vector<uint8_t> image(data + kOptionBytes, data + size);

    VAGReaderFactory factory;
    std::unique_ptr<VAGFileReader> reader;
    bool made = DebugTry([&] {
        factory.Init(image.data(), (int)image.size(), startMs);
        if (factory.IsReady()) reader.reset(factory.GetReader());
    });
    if (!made || !reader) return 0;
    int channels = reader->GetNumChannels();
    if (channels < 1 || channels > 15 || reader->GetDataRate() <= 0) abort();
    bool old = dynamic_cast<VAGFileReader_Old *>(reader.get()) != nullptr;
    if (old && ringBytes < VAGFileReader_Old::kChunkBytes) ringBytes = VAGFileReader_Old::kChunkBytes;
    std::vector<std::unique_ptr<StreamingBuffer>> rings;
    for (int c = 0; c < channels; c++) {
        rings.emplace_back(new StreamingBuffer(ringBytes));
        reader->SetBuffer(c, rings.back().get());
    }
    DebugTry([&] {
        if (jump == 1) reader->SetJump(Stream::kStreamEnd, 0, nullptr);
        if (jump == 2) reader->SetJump(startMs + 50, startMs, nullptr);
    });
    uint8_t block[16 * 8];
    for (int i = 0; i < kMostPolls; i++) {
        if (!DebugTry([&] { reader->Poll(); })) break;
        for (int c = 0; c < channels; c++) {
            int n = std::min(rings[c]->BytesReadable(), drainBytes);
            if (n % 16 != 0) abort();
            if (n == 0) continue;
            rings[c]->ReadTo(block, n, true);
            for (int b = 0; b < n; b += 16)
                if ((block[b + 1] & 0x7F) != c) abort();
        }
        int pos = reader->DataPos();
        if (pos < 0 || pos % 16 != 0) abort();
    }
    for (float ms : {0.0f, 1000.0f, -1000.0f, 1e12f, -1e12f, Stream::kStreamEnd}) {
        int b = reader->MsToBytes(ms);
        if (b < 0 || (b % 16 != 0 && b != VAGFileReader::kJumpFromEnd)) abort();
    }
    if (!std::isfinite(reader->GetFilePos()) || !std::isfinite(reader->GetFileLength())) abort();
    return 0;
}
