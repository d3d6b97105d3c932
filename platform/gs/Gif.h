#pragma once
#include "platform/gs/GifCodes.h"
#include <cstddef>
#include <cstdint>
#include <string>

// The GIF: three paths into the GS (1 from VU1's XGKICK, 2 from VIF1's DIRECT codes, 3 from
// the GIF DMA channel), each with its own GIF tag state. A GIF tag gives NLOOP, EOP, PRE/PRIM,
// the mode (PACKED: one register a quadword by its descriptor, with ST setting the Q that
// RGBAQ takes and the ADC bit choosing the no-kick XYZ forms; REGLIST: two registers a
// quadword, an odd count padded; IMAGE, and the disabled mode which acts as IMAGE: image data)
// and NREG (0 meaning 16) register descriptors. A path that has started a packet owns the GIF
// until the data of a tag with EOP is done; the other paths wait meanwhile. VIF1's MSKPATH3
// holds path 3 at its next packet start.

class GsDevice;

class GifUnit {
public:
    GifUnit();
    // Takes whole quadwords (four words each) on a path; the quadwords used, fewer when the
    // path must wait (another path's packet, or path 3 masked at a packet start).
    size_t Feed(int path, const uint32_t *words, size_t qwords);
    // The same, ending once the path has taken a packet to its EOP (or faulted): a VU1 kick's
    // packet fed whole rather than a quadword at a time.
    size_t FeedPacket(int path, const uint32_t *words, size_t qwords) { return Take(path, words, qwords, true); }
    // A path is idle when it is not inside a packet.
    bool PathIdle(int path) const { return !mPaths[path].inPacket; }
    bool Idle() const { return mOwner < 0; }
    // The path holding the GIF, or -1.
    int Owner() const { return mOwner; }
    void SetPath3Masked(bool masked) { mPath3Masked = masked; }
    bool Path3Masked() const { return mPath3Masked; }
    // Why Feed on that path would take nothing now ("" when it would).
    std::string Waiting(int path) const;
    void Reset();
    uint32_t Stat() const;
    // The last tag a path read (for GIF_TAG0-3).
    const uint32_t *LastTag() const { return mLastTag; }

private:
    struct Path {
        bool inPacket = false;
        // Data of the current tag left: quadwords (PACKED, IMAGE) or registers (REGLIST).
        uint32_t left = 0;
        int flg = 0;
        int nreg = 16;
        bool eop = false;
        uint8_t regs[16] = {};
        int reg = 0;
        uint32_t q = 0x3F800000;
        bool havePad = false;
    };
    void Tag(Path &p, const uint32_t *qw);
    void Packed(GsDevice &gs, Path &p, const uint32_t *qw);
    // Waiting's answer, without its text.
    bool Blocked(int path) const;
    size_t Take(int path, const uint32_t *words, size_t qwords, bool toEop);
    void EndData(int path);

    Path mPaths[4];
    int mOwner = -1;
    bool mPath3Masked = false;
    uint32_t mLastTag[4] = {};
};

// The machine's (Machine.h).
GifUnit &TheGif();
