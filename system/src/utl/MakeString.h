/*
 * Declares the message formatter and MakeString, the one-call form that streams its arguments into
 * a FormatString and returns the text.
 */
#pragma once
#include "utl/Symbol.h"

class String;
class DataArray;
class DataNode;

// Lays out one printf-style message in one of eight rotating 2048-byte buffers, checking each
// argument against the kind of conversion it meets.
class FormatString {
public:
    // The values index a table of names used in failure reports.
    enum Type { kInt = 0, kStr = 1, kFloat = 2, kNone = 3 };

    explicit FormatString(const char *fmt);

    FormatString &operator<<(int i);
    FormatString &operator<<(unsigned int i);
    FormatString &operator<<(long i);
    FormatString &operator<<(unsigned long i);
    FormatString &operator<<(long long i);
    FormatString &operator<<(unsigned long long i);
    FormatString &operator<<(bool b) { return *this << (int)b; }
    FormatString &operator<<(void *p);
    // Without this overload a pointer to const would convert to bool and print as 1.
    FormatString &operator<<(const void *p) { return *this << (void *)p; }
    FormatString &operator<<(float f);
    FormatString &operator<<(double d);
    FormatString &operator<<(const char *str);
    FormatString &operator<<(char *str) { return *this << (const char *)str; }
    FormatString &operator<<(const String &str);
    FormatString &operator<<(const Symbol &sym);
    // Defined by obj, with the script's data.
    FormatString &operator<<(DataArray *arr);
    FormatString &operator<<(const DataArray *arr) { return *this << (DataArray *)arr; }
    FormatString &operator<<(const DataNode &node);

    // The text stays valid until its buffer comes round again, so keep a copy for longer use.
    const char *Str();
    Type CurrentType() const { return mType; }

private:
    void UpdateType();
    void PrintSegment(int kind, const void *arg);

    char *mBuf;
    // Bytes left from mBufEnd on, terminator included; never below 1.
    int mBufSize;
    char *mBufEnd;
    // A writable copy, because segments are terminated in place while they are printed.
    char mFmtBuf[2048];
    char *mFmt;
    char *mFmtEnd;
    Type mType;
};

template <class... Args>
const char *MakeString(const char *fmt, const Args &...args) {
    FormatString fs(fmt);
    (void)(fs << ... << args);
    // The text lives in the ring, so it outlasts fs.
    return fs.Str();
}
