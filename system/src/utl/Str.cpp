/*
 * Implements a growable text whose length is found by scanning for the terminator, so mCap counts
 * usable characters and an owned buffer holds one byte more. Growth goes through reserve, which
 * moves the text to a block of exactly the asked size; insert and the ranged erase are both
 * replace with one part empty. A string of capacity 0 shares a static one-byte buffer, so a
 * nonzero mCap is what marks a buffer as owned and due for freeing.
 */
#include "utl/Str.h"
#include "utl/Fail.h"
#include "utl/Mem.h"
#include <cstring>

namespace {
// Every empty string of capacity 0 points here; only its terminator is ever written back.
char gEmptyStr[1] = {0};
// What an index past the buffer refers to when the assertion is compiled out.
char gOutOfRange = 0;

// The extra byte is for the terminator. Frees pass mCap + 1 as the size, so mCap must keep
// matching the block it was allocated with.
char *AllocBuf(unsigned int cap) { return (char *)MemOrPoolAlloc(int(cap + 1), "StringBuf"); }
}

String::String() : mCap(0), mStr(gEmptyStr) {}

String::String(const char *str) : mCap(0), mStr(gEmptyStr) {
    if (str && *str) {
        mCap = (unsigned int)strlen(str);
        mStr = AllocBuf(mCap);
        memcpy(mStr, str, mCap + 1);
    }
}

String::String(const String &str) : String(str.c_str()) {}

String::String(Symbol sym) : String(sym.Str()) {}

String::String(unsigned int n, char c) : mCap(0), mStr(gEmptyStr) {
    if (n) {
        mCap = n;
        mStr = AllocBuf(n);
        memset(mStr, c, n);
        mStr[n] = 0;
    }
}

String::~String() {
    if (mCap) MemOrPoolFree(int(mCap + 1), mStr);
}

void String::Print(const char *str) { *this += str; }

String &String::operator=(const char *str) {
    if (str == mStr) return *this;
    // Clearing keeps the buffer and its capacity for reuse.
    if (!str || !*str) {
        *mStr = 0;
        return *this;
    }
    // A text inside this buffer is never longer than the capacity, so reserve keeps the buffer.
    unsigned int n = (unsigned int)strlen(str);
    reserve(n);
    memmove(mStr, str, n + 1);
    return *this;
}

String &String::operator=(const String &str) {
    if (&str == this) return *this;
    // Takes over the source's capacity, not just its text: assigning a string of capacity 100 that
    // holds 3 characters leaves this one with room for at least 100.
    reserve(str.mCap);
    memmove(mStr, str.mStr, strlen(str.mStr) + 1);
    return *this;
}

String &String::operator+=(const char *str) {
    if (!str || !*str) return *this;
    unsigned int len = length();
    unsigned int n = (unsigned int)strlen(str);
    // Appending a piece of this string: find it again after the buffer moves.
    bool inside = str >= mStr && str <= mStr + mCap;
    // reserve may free the old block, which would leave str dangling; the offset stays valid
    // across the move.
    size_t offset = inside ? size_t(str - mStr) : 0;
    reserve(len + n);
    if (inside) str = mStr + offset;
    // Appending "abc" to itself copies bytes 0 to 3 onto bytes 3 to 6. They overlap at the
    // terminator, so this has to be memmove.
    memmove(mStr + len, str, n + 1);
    return *this;
}

String &String::operator+=(Symbol sym) { return *this += sym.Str(); }

String &String::operator+=(const String &str) { return *this += str.c_str(); }

String &String::operator+=(char c) {
    unsigned int len = length();
    // Growth is exact, not doubled: adding characters one at a time to a full string reallocates
    // each time unless the caller reserves first.
    reserve(len + 1);
    mStr[len] = c;
    mStr[len + 1] = 0;
    return *this;
}

String String::operator+(const char *str) const {
    String s(*this);
    s += str;
    return s;
}

void String::reserve(unsigned int n) {
    if (n <= mCap) return;
    char *buf = AllocBuf(n);
    // The old bytes go over with their terminator and the rest is zeroed: from capacity 3 to 8, 4
    // bytes are copied and 5 cleared. Characters then written past the old end through operator[]
    // are still followed by a zero.
    memcpy(buf, mStr, mCap + 1);
    memset(buf + mCap + 1, 0, n - mCap);
    // At capacity 0 the old buffer is the shared static one, which must not be freed.
    if (mCap) MemOrPoolFree(int(mCap + 1), mStr);
    mStr = buf;
    mCap = n;
}

// Cuts the text at n, or only makes room for n characters: the old terminator stays, so growing
// does not change length().
void String::resize(unsigned int n) {
    reserve(n);
    mStr[n] = 0;
}

void String::swap(String &str) {
    unsigned int cap = mCap;
    char *s = mStr;
    mCap = str.mCap;
    mStr = str.mStr;
    str.mCap = cap;
    str.mStr = s;
}

unsigned int String::length() const { return (unsigned int)strlen(mStr); }

char &String::operator[](unsigned int i) {
    ORV_ASSERT(i < mCap);
    if (i >= mCap) {
        gOutOfRange = 0;
        return gOutOfRange;
    }
    return mStr[i];
}

char String::operator[](unsigned int i) const { return i <= mCap ? mStr[i] : 0; }

bool String::operator==(const char *str) const { return str && strcmp(mStr, str) == 0; }

bool String::operator==(const String &str) const { return strcmp(mStr, str.mStr) == 0; }

bool String::operator!=(const String &str) const { return strcmp(mStr, str.mStr) != 0; }

bool String::operator<(const String &str) const { return strcmp(mStr, str.mStr) < 0; }

unsigned int String::find(char c) const { return find(c, 0); }

unsigned int String::find(char c, unsigned int pos) const {
    ORV_ASSERT(pos <= mCap);
    if (pos > mCap || c == 0) return npos;
    for (const char *p = mStr + pos; *p; p++)
        if (*p == c) return (unsigned int)(p - mStr);
    return npos;
}

unsigned int String::find(const char *str) const {
    if (!str) return npos;
    const char *p = strstr(mStr, str);
    return p ? (unsigned int)(p - mStr) : npos;
}

unsigned int String::find_last_of(char c) const {
    // strrchr counts the terminator as part of the text, so a zero c would otherwise return the
    // length.
    if (c == 0) return npos;
    const char *p = strrchr(mStr, c);
    return p ? (unsigned int)(p - mStr) : npos;
}

String String::substr(unsigned int pos) const {
    ORV_ASSERT(pos <= mCap);
    if (pos > length()) return String();
    return String(mStr + pos);
}

String String::substr(unsigned int pos, unsigned int len) const {
    ORV_ASSERT(pos <= mCap);
    ORV_ASSERT(len > 0);
    unsigned int total = length();
    if (pos >= total || len == 0) return String();
    // At most len characters, bounded by the text: no scratch buffer to outgrow.
    unsigned int n = total - pos < len ? total - pos : len;
    String s;
    s.reserve(n);
    memcpy(s.mStr, mStr + pos, n);
    s.mStr[n] = 0;
    return s;
}

// Position and count are clamped to the text: on "hello", pos 3 and n 10 replace the last 2
// characters.
String &String::replace(unsigned int pos, unsigned int n, const char *str) {
    ORV_ASSERT(pos <= mCap);
    if (!str) str = "";
    unsigned int len = length();
    if (pos > len) pos = len;
    if (n > len - pos) n = len - pos;
    // A replacement taken from this very buffer is copied first: the moves below would overwrite it.
    if (str >= mStr && str <= mStr + mCap && *str) {
        String copy(str);
        return replace(pos, n, copy.c_str());
    }
    unsigned int slen = (unsigned int)strlen(str);
    if (slen <= n) {
        memcpy(mStr + pos, str, slen);
        char *dst = mStr + pos + slen;
        const char *src = mStr + pos + n;
        // Closes the gap front to back, terminator included; dst is never ahead of src. Replacing
        // 3 characters at 1 in "abcdef" by "X" copies from 4 to 2 and gives "aXef".
        do {
            *dst++ = *src;
        } while (*src++);
    } else {
        String s;
        s.reserve(len - n + slen);
        memcpy(s.mStr, mStr, pos);
        memcpy(s.mStr + pos, str, slen);
        memcpy(s.mStr + pos + slen, mStr + pos + n, len - pos - n + 1);
        // The new buffer is taken over and the destructor of s frees the old one. Capacity is now
        // exactly the new length, even if it was larger before.
        swap(s);
    }
    return *this;
}

String &String::erase() {
    *mStr = 0;
    return *this;
}

String &String::erase(unsigned int pos) {
    if (pos < mCap) mStr[pos] = 0;
    return *this;
}

String &String::erase(unsigned int pos, unsigned int n) { return replace(pos, n, ""); }

String &String::insert(unsigned int pos, const char *str) { return replace(pos, 0, str); }

void String::ToUpper() {
    for (char *p = mStr; *p; p++)
        if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');
}
