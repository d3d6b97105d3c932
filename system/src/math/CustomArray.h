#pragma once

// A growable output buffer: a chain of cells, each twice the size of the one before, copied
// into one block by Collapse.
class CustomArray {
public:
    explicit CustomArray(unsigned long size = 4096, void *initial = nullptr);
    ~CustomArray();
    CustomArray(const CustomArray &) = delete;
    CustomArray &operator=(const CustomArray &) = delete;

    // Values go in native byte order.
    CustomArray &Store(unsigned char b);
    CustomArray &Store(unsigned short w);
    CustomArray &Store(unsigned int d);
    CustomArray &StoreBit(bool bit);
    // Pads pending bits with zeros to a whole byte.
    CustomArray &EndBits();
    // Makes room for bytes more; false when memory runs out.
    bool CheckArray(unsigned long bytes);
    // The bytes used in all cells.
    unsigned long GetOffset() const;
    // Everything stored, in one block: into buffer when given, else into one it owns (null when
    // nothing was stored).
    void *Collapse(void *buffer = nullptr);
    void *LastAddress() const { return mLastAddress; }
    // A store was lost for lack of memory.
    bool Failed() const { return mFailed; }

private:
    struct Cell {
        Cell *next;
        unsigned char *data;
        unsigned long size;
        unsigned long used;
    };
    bool NewBlock(Cell *previous, unsigned long size);
    void StoreBytes(const void *data, unsigned long bytes);

    Cell *mFirst;
    Cell *mCurrent;
    void *mLastAddress;
    int mBitCount;
    unsigned char mBits;
    void *mCollapsed;
    bool mFailed;
};
