/*
 * Reads length-prefixed text from a stream into a fixed buffer, and assigns the caller's symbol or
 * string only after the whole read has succeeded.
 */
#include "game/meta/RecordIO.h"
#include "os/Debug.h"
#include "utl/BinStream.h"
#include "utl/MakeString.h"
#include "utl/Str.h"

namespace {

bool ReadText(BinStream &s, char *buf) {
    int len = 0;
    s >> len;
    if (s.Fail()) return false;
    // The length is checked before any text is read; the longest accepted, 511, leaves the
    // buffer's 512th byte for the terminator.
    if (len < 0 || len > kRecordTextMax || len > s.ReadLimit()) {
        ORV_NOTIFY("Bad text length %d in a career record\n", len);
        return false;
    }
    if (len > 0) s.Read(buf, len);
    buf[len] = 0;
    return !s.Fail();
}

}

bool ReadRecordSymbol(BinStream &s, Symbol &out) {
    char buf[kRecordTextMax + 1];
    if (!ReadText(s, buf)) return false;
    out = Symbol(buf);
    return true;
}

bool ReadRecordString(BinStream &s, String &out) {
    char buf[kRecordTextMax + 1];
    if (!ReadText(s, buf)) return false;
    out = buf;
    return true;
}
