#pragma once
#include <cstdint>

// One 128-bit quadword, the unit of every DMA transfer.
union alignas(16) QWord {
    uint32_t w[4];
    uint64_t d[2];
};

// Writes DMA tags, VIF DIRECT codes and GIF tags around the data callers append into a buffer
// of quadwords, and sends a finished block or chain on a DMA channel. With VIF wrapping on, GIF
// data is preceded by DIRECT codes for VIF1, consecutive GIF tags sharing one until a tag ends
// with EOP. Writing past the buffer's end, and a GIF loop count of 32768 or more, fail in both
// configurations.
class DmaPacket {
public:
    // The hardware's DMA tag IDs.
    enum Id { REFE = 0, CNT = 1, NEXT = 2, REF = 3, REFS = 4, CALL = 5, RET = 6, END = 7 };
    // 0 one block in normal mode; 1 a chain; 2 a chain whose tags' upper halves go to the VIF.
    enum Type { kNormal = 0, kChain = 1, kChainTte = 2 };
    // GIF tag FLG.
    enum Format { PACKED = 0, REGLIST = 1, IMAGE = 2 };

    DmaPacket() { Set(nullptr, 0, false); }
    // A buffer of `qwords` quadwords from `start`; then Reset.
    void Set(QWord *start, int qwords, bool vif);
    void Reset();

    void OpenDmaTag();
    void CloseDmaTag(Id id, const void *addr, int qwc);
    // regs: four bits a register, the first lowest; a non-zero prim sets PRE.
    void OpenGifTag(Format format, int nreg, uint64_t regs, int prim);
    // nloop 0 counts the loops in the data written after the tag.
    void CloseGifTag(bool eop, int nloop);

    // Programs the channel for this packet (its registers through the device registers) and
    // returns the CHCR value that starts it.
    uint32_t PreSend(int channel, Type type, const void *addr);
    // Waits for the channel, then starts it.
    void Send(int channel, Type type, const void *addr);
    // Busy-waits until the channel's CHCR.STR drops.
    static void Sync(int channel);

    // The quadword at the write position, which moves on by one; fails past the end.
    QWord &Next();
    void Put(uint64_t lo, uint64_t hi) {
        QWord &q = Next();
        q.d[0] = lo;
        q.d[1] = hi;
    }
    // Moves the write position on over `qwords` written in place (a DMA into the buffer).
    void Skip(int qwords);

    // The DMA's address of host memory: main memory (the uncached mirror too) or the
    // scratchpad with bit 31; fails for memory the DMA cannot reach.
    static uint32_t Physical(const void *p);

    QWord *Start() const { return mStart; }
    QWord *Pos() const { return mPos; }
    QWord *End() const { return mEnd; }
    int Written() const { return (int)(mPos - mStart); }
    int Room() const { return (int)(mEnd - mPos); }
    QWord *OpenDma() const { return mDmaTag; }
    QWord *OpenGif() const { return mGifTag; }
    QWord *OpenDirect() const { return mDirect; }
    bool Vif() const { return mVif; }

private:
    QWord *mDmaTag;
    QWord *mStart;
    QWord *mPos;
    QWord *mGifTag;
    QWord *mDirect;
    bool mVif;
    QWord *mEnd;
};
