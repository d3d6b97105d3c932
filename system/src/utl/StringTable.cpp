/*
 * Stores texts with their terminators by advancing a pointer through a list of buffers, mCurBuf
 * being the one in use. Add's inline path serves a text that fits; AddToNewBuf moves to the next
 * buffer or allocates one. Single texts are not freed: the destructor releases the buffers, and
 * the returned pointers die with them.
 */
#include "utl/StringTable.h"
#include "utl/Fail.h"
#include "utl/KeylessHash.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"
#include <cstring>

EditModeQueryFunc *gEditModeQuery = nullptr;

StringTable::StringTable(int size) : mCurChar(nullptr), mCurEnd(nullptr), mCurBuf(-1) {
    if (size != 0) AddBuf(size);
}

StringTable::~StringTable() {
    for (Buf &b : mBuffers) MemFree(b.chars);
}

void StringTable::AddBuf(int size) {
    Buf b;
    b.size = size;
    b.chars = (char *)MemAlloc(size, "string table");
    mBuffers.push_back(b);
    SetCurrent((int)mBuffers.size() - 1);
}

void StringTable::SetCurrent(int buf) {
    mCurBuf = buf;
    mCurChar = mBuffers[buf].chars;
    mCurEnd = mCurChar + mBuffers[buf].size;
}

const char *StringTable::Add(const char *text) {
    if (!text) text = "";
    return Add(text, (int)strlen(text));
}

const char *StringTable::AddToNewBuf(const char *text, int length) {
    int len = length + 1;
    if (mCurBuf == -1) {
        AddBuf(len > 256 ? len : 256);
    } else if (UsedInCurrent() + len > mBuffers[mCurBuf].size) {
        if (mCurBuf == (int)mBuffers.size() - 1) {
            // As large as all buffers so far together, so the total doubles: 1000 bytes become
            // 2000.
            AddBuf(Size());
            if (!ResizeNotifySuppressed())
                DebugNotify(MakeString("Resizing string table (%d) adding %s", Size(), text));
        } else {
            // A buffer added by Reserve is still waiting, so it is used before allocating more.
            SetCurrent(mCurBuf + 1);
        }
        ORV_ASSERT(mBuffers[mCurBuf].size >= len);
        // Without the assertion, a text larger than the new buffer gets a buffer of its own.
        while (mBuffers[mCurBuf].size < len) {
            if (mCurBuf == (int)mBuffers.size() - 1) {
                AddBuf(len);
            } else {
                SetCurrent(mCurBuf + 1);
            }
        }
    }
    char *copy = mCurChar;
    memcpy(copy, text, len);
    mCurChar += len;
    return copy;
}

void StringTable::Reserve(int total) {
    int size = Size();
    if (size >= total) return;
    if (mCurBuf == -1) {
        AddBuf(total);
        return;
    }
    // Added without becoming current, so the room left in the current buffer is filled first.
    // Going from 1000 to 1500 adds 500 + 64 = 564 bytes.
    Buf b;
    b.size = total - size + 64;
    b.chars = (char *)MemAlloc(b.size, "string table");
    mBuffers.push_back(b);
}

int StringTable::Size() const {
    int size = 0;
    for (const Buf &b : mBuffers) size += b.size;
    return size;
}

int StringTable::UsedSize() const {
    if (mCurBuf == -1) return 0;
    int used = 0;
    // Earlier buffers count in full, including any tail too short for the text that came next.
    for (int i = 0; i < mCurBuf; i++) used += mBuffers[i].size;
    return used + UsedInCurrent();
}
