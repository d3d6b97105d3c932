/*
 * Builds a printf-style message one argument at a time and checks each argument before snprintf
 * sees it. The constructor copies the format and claims the next buffer of a shared ring, and
 * UpdateType marks off the first segment, a stretch of format that holds one conversion. Each
 * operator<< wraps its argument in a FormatArg for PrintSegment, which prints the segment and
 * calls UpdateType for the next. Str must come last: it appends the text that is left and returns
 * the buffer. Failure reports are built with MakeString too, so they take buffers from the same
 * ring.
 */
#include "utl/MakeString.h"
#include "utl/Fail.h"
#include "utl/Str.h"
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

const int kBufSize = 2048;
const int kNumBufs = 8;
char gBuf[kNumBufs][kBufSize];
// Index of the next buffer to hand out. The eighth message started after a result takes the same
// buffer and overwrites it.
int gNum = 0;

// Indexed by FormatString::Type, so the order must follow that enum.
const char *const kTypeNames[] = {"kInt", "kStr", "kFloat", "kNone"};

// One argument, as its caller's type gave it.
struct FormatArg {
    enum Kind { kSigned, kUnsigned, kPointer, kReal, kText } kind;
    long long i;
    unsigned long long u;
    double d;
    const char *s;
};

// Both integer fields are filled, so a signed value can also go through an unsigned conversion: -1
// through "%u" is read from u and cut to 4294967295.
FormatArg SignedArg(long long v) { return {FormatArg::kSigned, v, (unsigned long long)v, 0, nullptr}; }
FormatArg UnsignedArg(unsigned long long v) { return {FormatArg::kUnsigned, (long long)v, v, 0, nullptr}; }
FormatArg PointerArg(const void *p) {
    uintptr_t v = (uintptr_t)p;
    return {FormatArg::kPointer, (long long)v, v, 0, nullptr};
}
FormatArg RealArg(double d) { return {FormatArg::kReal, 0, 0, d, nullptr}; }
FormatArg TextArg(const char *s) { return {FormatArg::kText, 0, 0, 0, s}; }

// The C conversion of a segment: its length modifier and its conversion character.
enum Length { kLenNone, kLenHH, kLenH, kLenL, kLenLL, kLenBigL, kLenJ, kLenZ, kLenT };

struct Conversion {
    Length length;
    char conv; // 0 when the conversion is not one this system prints
};

// Skips text and "%%" pairs up to the first lone '%', then flags, width, precision and length:
// "%-5.2lld" gives kLenLL and 'd'. A '*' width is not skipped, so conv stays 0 and PrintSegment
// refuses the segment; snprintf would want a second argument for it.
Conversion ParseConversion(const char *seg) {
    Conversion c = {kLenNone, 0};
    const char *p = seg;
    for (; *p; p++) {
        if (p[0] == '%' && p[1] == '%') {
            p++;
            continue;
        }
        if (*p == '%') break;
    }
    if (*p != '%') return c;
    p++;
    while (*p && strchr("-+ #0'", *p)) p++;
    while (*p >= '0' && *p <= '9') p++;
    if (*p == '.') {
        p++;
        while (*p >= '0' && *p <= '9') p++;
    }
    switch (*p) {
    case 'h':
        c.length = p[1] == 'h' ? kLenHH : kLenH;
        p += p[1] == 'h' ? 2 : 1;
        break;
    case 'l':
        c.length = p[1] == 'l' ? kLenLL : kLenL;
        p += p[1] == 'l' ? 2 : 1;
        break;
    case 'q': c.length = kLenLL; p++; break;
    case 'L': c.length = kLenBigL; p++; break;
    case 'j': c.length = kLenJ; p++; break;
    case 'z': c.length = kLenZ; p++; break;
    case 't': c.length = kLenT; p++; break;
    default: break;
    }
    // strchr also finds the terminator, so the end of the segment has to be ruled out first.
    if (*p && strchr("diouxXcpeEfFgGaAsn", *p)) c.conv = *p;
    return c;
}

bool IsReal(char conv) { return conv && strchr("eEfFgGaA", conv); }
bool IsSignedInt(char conv) { return conv == 'd' || conv == 'i'; }
bool IsUnsignedInt(char conv) { return conv && strchr("ouxX", conv); }

} // namespace

FormatString::FormatString(const char *fmt) : mFmtEnd(nullptr), mType(kNone) {
    ORV_ASSERT(fmt);
    if (!fmt) fmt = "";
    // The format is copied before the buffer is reset: it may be a result built eight messages ago.
    bool whole = StrNCopy(mFmtBuf, fmt, sizeof(mFmtBuf));
    mBuf = gBuf[gNum];
    // Moved on before any nested MakeString below, which therefore gets a different buffer from
    // this message.
    gNum = (gNum + 1) % kNumBufs;
    mBufSize = kBufSize;
    mBufEnd = mBuf;
    *mBuf = 0;
    mFmt = mFmtBuf;
    if (!whole) DebugNotify(MakeString("Increase mFmtBuf size to %d", (int)strlen(fmt)));
    UpdateType();
}

// Steps to the next segment, which runs up to the second conversion: "%d of %s" is split into "%d
// of " and "%s". With no conversion left the segment reaches the end of the format and the type is
// kNone.
void FormatString::UpdateType() {
    // Null only in the constructor's call, where mFmt already stands at the start.
    if (mFmtEnd) mFmt = mFmtEnd;
    enum { kBefore, kInside, kFound } state = kBefore;
    Type type = kNone;
    char *p = mFmt;
    for (; *p; p++) {
        if (p[0] == '%' && p[1] == '%') {
            p++;
            continue;
        }
        if (*p == '%') {
            if (state != kBefore) break;
            state = kInside;
        } else if (state == kInside && *p >= 'A' && *p <= 'z') {
            // The first letter after '%' decides, so "%ld" is kInt by its 'l'. "%e" is kInt as
            // well, which is how an integer argument can meet a real conversion in PrintSegment.
            type = *p == 'f' || *p == 'g' ? kFloat : *p == 's' ? kStr : kInt;
            state = kFound;
        }
    }
    mFmtEnd = p;
    mType = type;
    if (state == kInside) {
        // The format is cut here for the report, so that it shows this segment alone.
        char save = *mFmtEnd;
        *mFmtEnd = 0;
        DebugFail(MakeString("FormatString: unable to identify %s", mFmt));
        *mFmtEnd = save;
    }
}

// Every check here holds in both configurations: a wrong argument for snprintf is undefined.
void FormatString::PrintSegment(int kind, const void *argp) {
    // The header knows nothing of FormatArg, hence the untyped pointer.
    const FormatArg &arg = *(const FormatArg *)argp;
    // snprintf must see one conversion only, so the segment is terminated in place. Each way out
    // puts the character back, since it is usually the '%' of the next segment. A refused argument
    // does not advance the segment.
    char save = *mFmtEnd;
    *mFmtEnd = 0;
    // The message names the kind the format expects here.
    if (mType != kind) {
        DebugFail(MakeString("FormatString: '%s' doesn't start with %s", mFmt, kTypeNames[mType]));
        *mFmtEnd = save;
        return;
    }
    Conversion c = ParseConversion(mFmt);
    // "%n" makes snprintf write through its argument instead of printing it.
    if (c.conv == 'n') {
        DebugFail(MakeString("FormatString: %%n is not allowed in '%s'", mFmt));
        *mFmtEnd = save;
        return;
    }
    bool ok = c.conv != 0;
    if (arg.kind == FormatArg::kText) {
        // A length is refused because "%ls" would read the text as wide characters.
        ok = ok && c.conv == 's' && c.length == kLenNone;
        // snprintf may not read from the buffer it writes to. Text in another buffer of the ring
        // is fine.
        if (ok && arg.s >= mBuf && arg.s < mBuf + kBufSize) {
            DebugFail("FormatString: arg in buffer");
            *mFmtEnd = save;
            return;
        }
    } else if (arg.kind == FormatArg::kReal) {
        ok = ok && IsReal(c.conv) && (c.length == kLenNone || c.length == kLenL || c.length == kLenBigL);
    } else {
        // Integers and pointers may go through any conversion but 's'. 'c' and 'p' take no length
        // here, and a real conversion takes only 'l' or 'L'.
        ok = ok && c.conv != 's' && !((c.conv == 'c' || c.conv == 'p') && c.length != kLenNone) &&
             !(IsReal(c.conv) && c.length != kLenNone && c.length != kLenL && c.length != kLenBigL);
    }
    if (!ok) {
        DebugFail(MakeString("FormatString: can't print an argument through '%s'", mFmt));
        *mFmtEnd = save;
        return;
    }

    int n = -1;
    const char *f = mFmt;
    char *out = mBufEnd;
    size_t room = (size_t)mBufSize;
    long long si = arg.kind == FormatArg::kSigned ? arg.i : (long long)arg.u;
    unsigned long long ui = arg.u;
    // An integer is converted by value for a real conversion: 3 through "%e" prints 3.000000e+00.
    double real = arg.kind == FormatArg::kReal       ? arg.d
                  : arg.kind == FormatArg::kSigned   ? (double)arg.i
                                                     : (double)arg.u;
    if (c.conv == 's') {
        n = snprintf(out, room, f, arg.s ? arg.s : "(null)");
    } else if (IsReal(c.conv)) {
        if (c.length == kLenBigL) n = snprintf(out, room, f, (long double)real);
        else n = snprintf(out, room, f, real);
    } else if (c.conv == 'c') {
        n = snprintf(out, room, f, (int)si);
    } else if (c.conv == 'p') {
        n = snprintf(out, room, f, (void *)(uintptr_t)ui);
    } else if (IsSignedInt(c.conv)) {
        // The cast must give the type that snprintf fetches for this length, whatever the width of
        // the caller's argument. High bits are dropped on the way: 300 through "%hhd" prints 44.
        switch (c.length) {
        case kLenHH: n = snprintf(out, room, f, (int)(signed char)si); break;
        case kLenH: n = snprintf(out, room, f, (int)(short)si); break;
        case kLenL: n = snprintf(out, room, f, (long)si); break;
        case kLenLL: case kLenBigL: n = snprintf(out, room, f, (long long)si); break;
        case kLenJ: n = snprintf(out, room, f, (intmax_t)si); break;
        case kLenZ: n = snprintf(out, room, f, (ptrdiff_t)si); break;
        case kLenT: n = snprintf(out, room, f, (ptrdiff_t)si); break;
        default: n = snprintf(out, room, f, (int)si); break;
        }
    } else if (IsUnsignedInt(c.conv)) {
        // The same matching for unsigned conversions: -1 through "%hu" prints 65535.
        switch (c.length) {
        case kLenHH: n = snprintf(out, room, f, (unsigned)(unsigned char)ui); break;
        case kLenH: n = snprintf(out, room, f, (unsigned)(unsigned short)ui); break;
        case kLenL: n = snprintf(out, room, f, (unsigned long)ui); break;
        case kLenLL: case kLenBigL: n = snprintf(out, room, f, (unsigned long long)ui); break;
        case kLenJ: n = snprintf(out, room, f, (uintmax_t)ui); break;
        case kLenZ: n = snprintf(out, room, f, (size_t)ui); break;
        case kLenT: n = snprintf(out, room, f, (size_t)ui); break;
        default: n = snprintf(out, room, f, (unsigned)ui); break;
        }
    }
    *mFmtEnd = save;

    ORV_ASSERT(n >= 0);
    // snprintf returns the length it wanted, not what it wrote, so n equal to the room already
    // means a lost character. With 10 bytes left and n = 12, nine characters are kept.
    if (n < 0) {
        *mBufEnd = 0;
    } else if (n >= mBufSize) {
        // Cut at the end of the buffer; the last byte stays for the terminator.
        mBufEnd += mBufSize - 1;
        // One byte left means full: later segments write only the terminator and the message stays
        // as it is.
        mBufSize = 1;
    } else {
        mBufEnd += n;
        mBufSize -= n;
    }
    UpdateType();
}

FormatString &FormatString::operator<<(int i) {
    FormatArg a = SignedArg(i);
    PrintSegment(kInt, &a);
    return *this;
}

FormatString &FormatString::operator<<(unsigned int i) {
    FormatArg a = UnsignedArg(i);
    PrintSegment(kInt, &a);
    return *this;
}

FormatString &FormatString::operator<<(long i) {
    FormatArg a = SignedArg(i);
    PrintSegment(kInt, &a);
    return *this;
}

FormatString &FormatString::operator<<(unsigned long i) {
    FormatArg a = UnsignedArg(i);
    PrintSegment(kInt, &a);
    return *this;
}

FormatString &FormatString::operator<<(long long i) {
    FormatArg a = SignedArg(i);
    PrintSegment(kInt, &a);
    return *this;
}

FormatString &FormatString::operator<<(unsigned long long i) {
    FormatArg a = UnsignedArg(i);
    PrintSegment(kInt, &a);
    return *this;
}

// Pointers count as kInt, so "%p" and "%x" both accept them.
FormatString &FormatString::operator<<(void *p) {
    FormatArg a = PointerArg(p);
    PrintSegment(kInt, &a);
    return *this;
}

FormatString &FormatString::operator<<(float f) {
    FormatArg a = RealArg(f);
    PrintSegment(kFloat, &a);
    return *this;
}

FormatString &FormatString::operator<<(double d) {
    FormatArg a = RealArg(d);
    PrintSegment(kFloat, &a);
    return *this;
}

// A null str is accepted and prints as "(null)".
FormatString &FormatString::operator<<(const char *str) {
    FormatArg a = TextArg(str);
    PrintSegment(kStr, &a);
    return *this;
}

FormatString &FormatString::operator<<(const String &str) {
    FormatArg a = TextArg(str.c_str());
    PrintSegment(kStr, &a);
    return *this;
}

FormatString &FormatString::operator<<(const Symbol &sym) {
    FormatArg a = TextArg(sym.Str());
    PrintSegment(kStr, &a);
    return *this;
}

const char *FormatString::Str() {
    // A conversion is still waiting for its argument. After the report its text is copied
    // unprinted with the rest of the format.
    if (mType != kNone) {
        char save = *mFmtEnd;
        *mFmtEnd = 0;
        DebugFail(MakeString("FormatString: '%s' doesn't start with %s", mFmt, kTypeNames[mType]));
        *mFmtEnd = save;
    }
    int len = (int)strlen(mFmt);
    ORV_ASSERT_MSG(len < mBufSize, "mFmtEnd - mFmt < mBufSize");
    // Leaves a byte for the terminator if the assertion lets execution go on.
    if (len >= mBufSize) len = mBufSize - 1;
    memcpy(mBufEnd, mFmt, len);
    mBufEnd += len;
    mBufSize -= len;
    *mBufEnd = 0;
    // With the format used up, a second call appends nothing and returns the same buffer.
    mFmt = mFmtEnd = mFmt + strlen(mFmt);
    return mBuf;
}
