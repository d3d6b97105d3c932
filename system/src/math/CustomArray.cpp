/*
 * Collects bytes in a chain of cells and joins them on request. Each Store closes pending bits
 * first; StoreBytes then has CheckArray find room, which adds a larger cell when the current one
 * is too full. Stored bytes stay where they are until destruction, and a failed store sets
 * mFailed, which is not cleared again.
 */
#include "math/CustomArray.h"
#include <cstring>
#include <new>

CustomArray::CustomArray(unsigned long size, void *initial)
    : mFirst(nullptr), mCurrent(nullptr), mLastAddress(nullptr), mBitCount(0), mBits(0),
      mCollapsed(nullptr), mFailed(false) {
    // Doubling a size of 0 would never reach the bytes asked for.
    if (size == 0) size = 1;
    if (!NewBlock(nullptr, size)) return;
    if (initial) {
        memcpy(mFirst->data, initial, size);
        mFirst->used = size;
    }
}

CustomArray::~CustomArray() {
    Cell *c = mFirst;
    while (c) {
        Cell *next = c->next;
        delete[] c->data;
        delete c;
        c = next;
    }
    delete[] (unsigned char *)mCollapsed;
}

bool CustomArray::NewBlock(Cell *previous, unsigned long size) {
    Cell *c = new (std::nothrow) Cell;
    if (!c) return false;
    c->data = new (std::nothrow) unsigned char[size];
    if (!c->data) {
        delete c;
        return false;
    }
    c->next = nullptr;
    c->size = size;
    c->used = 0;
    if (previous)
        previous->next = c;
    else
        mFirst = c;
    mCurrent = c;
    return true;
}

bool CustomArray::CheckArray(unsigned long bytes) {
    // Null when the constructor got no memory; every store then fails.
    if (!mCurrent) return false;
    if (mCurrent->used + bytes <= mCurrent->size) return true;
    // The rest of the old cell stays unused, so a value is never cut in two: 4 bytes after 4094 of
    // 4096 open a cell of 8192.
    unsigned long size = mCurrent->size * 2;
    while (size < bytes) size *= 2;
    return NewBlock(mCurrent, size);
}

void CustomArray::StoreBytes(const void *data, unsigned long bytes) {
    if (!CheckArray(bytes)) {
        mFailed = true;
        return;
    }
    unsigned char *at = mCurrent->data + mCurrent->used;
    memcpy(at, data, bytes);
    mCurrent->used += bytes;
    mLastAddress = at;
}

CustomArray &CustomArray::Store(unsigned char b) {
    EndBits();
    StoreBytes(&b, sizeof(b));
    return *this;
}

CustomArray &CustomArray::Store(unsigned short w) {
    EndBits();
    StoreBytes(&w, sizeof(w));
    return *this;
}

CustomArray &CustomArray::Store(unsigned int d) {
    EndBits();
    StoreBytes(&d, sizeof(d));
    return *this;
}

CustomArray &CustomArray::StoreBit(bool bit) {
    // The first bit ends up highest: 1, 0, 1 and then EndBits give 10100000, or 0xA0.
    mBits = (unsigned char)((mBits << 1) | (bit ? 1 : 0));
    if (++mBitCount == 8) {
        unsigned char b = mBits;
        mBitCount = 0;
        mBits = 0;
        StoreBytes(&b, 1);
    }
    return *this;
}

CustomArray &CustomArray::EndBits() {
    while (mBitCount) StoreBit(false);
    return *this;
}

unsigned long CustomArray::GetOffset() const {
    unsigned long n = 0;
    for (Cell *c = mFirst; c; c = c->next) n += c->used;
    return n;
}

void *CustomArray::Collapse(void *buffer) {
    // Must come before the count, since GetOffset leaves pending bits out.
    EndBits();
    unsigned long bytes = GetOffset();
    unsigned char *out = (unsigned char *)buffer;
    if (!out) {
        // Frees the block of an earlier call, so that pointer must not be used after another call
        // without a buffer.
        delete[] (unsigned char *)mCollapsed;
        mCollapsed = nullptr;
        if (bytes == 0) return nullptr;
        out = new (std::nothrow) unsigned char[bytes];
        if (!out) {
            mFailed = true;
            return nullptr;
        }
        mCollapsed = out;
    }
    unsigned char *at = out;
    for (Cell *c = mFirst; c; c = c->next) {
        if (c->used) memcpy(at, c->data, c->used);
        at += c->used;
    }
    return out;
}
