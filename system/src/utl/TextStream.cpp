/*
 * Turns values into text and hands each result to Print, which the derived stream supplies as its
 * output. The number operators format into a local buffer first and skip Print if snprintf reports
 * an error. Each operator returns the stream, so calls can be chained.
 */
#include "utl/TextStream.h"
#include "utl/Fail.h"
#include "utl/Symbol.h"
#include <cstdint>
#include <cstdio>

// A zero character leaves buf empty, so Print receives an empty text.
TextStream &TextStream::operator<<(char c) {
    char buf[1024];
    int n = snprintf(buf, sizeof(buf), "%c", c);
    ORV_ASSERT_MSG(n >= 0, "SNPRINTF(buf, sizeof(buf), \"%c\", i) >= 0");
    if (n >= 0) Print(buf);
    return *this;
}

TextStream &TextStream::operator<<(int i) {
    char buf[1024];
    int n = snprintf(buf, sizeof(buf), "%d", i);
    ORV_ASSERT_MSG(n >= 0, "SNPRINTF(buf, sizeof(buf), \"%d\", i) >= 0");
    if (n >= 0) Print(buf);
    return *this;
}

TextStream &TextStream::operator<<(float f) {
    char buf[1024];
    // The float format is set by code, never by data; it takes exactly one double.
    int n = snprintf(buf, sizeof(buf), mFloatFormat ? mFloatFormat : "%.2f", (double)f);
    // Only a negative result counts as failure; a text longer than 1023 characters is cut and
    // still printed.
    ORV_ASSERT_MSG(n >= 0, "SNPRINTF(buf, sizeof(buf), mFloatFormat, i) >= 0");
    if (n >= 0) Print(buf);
    return *this;
}

TextStream &TextStream::operator<<(void *p) {
    char buf[1024];
    // Hex without a prefix, as the 32-bit console printed it, but with all the host pointer's bits.
    int n = snprintf(buf, sizeof(buf), "%lx", (unsigned long)(uintptr_t)p);
    ORV_ASSERT_MSG(n >= 0, "SNPRINTF(buf, sizeof(buf), \"%x\", i) >= 0");
    if (n >= 0) Print(buf);
    return *this;
}

namespace {
// fmt must match T exactly, since snprintf cannot check or convert its argument; each caller below
// pairs its own type with the right length modifier.
template <class T> void PrintNumber(TextStream &ts, const char *fmt, T value) {
    char buf[1024];
    int n = snprintf(buf, sizeof(buf), fmt, value);
    ORV_ASSERT_MSG(n >= 0, "SNPRINTF(buf, sizeof(buf), fmt, i) >= 0");
    if (n >= 0) ts.Print(buf);
}
}

TextStream &TextStream::operator<<(unsigned int i) {
    PrintNumber(*this, "%u", i);
    return *this;
}

TextStream &TextStream::operator<<(long i) {
    PrintNumber(*this, "%ld", i);
    return *this;
}

TextStream &TextStream::operator<<(unsigned long i) {
    PrintNumber(*this, "%lu", i);
    return *this;
}

TextStream &TextStream::operator<<(long long i) {
    PrintNumber(*this, "%lld", i);
    return *this;
}

TextStream &TextStream::operator<<(unsigned long long i) {
    PrintNumber(*this, "%llu", i);
    return *this;
}

TextStream &TextStream::operator<<(double d) {
    // Uses the same format as the float operator, so both types print alike: 3.14159 gives 3.14 by
    // default.
    PrintNumber(*this, mFloatFormat ? mFloatFormat : "%.2f", d);
    return *this;
}

TextStream &TextStream::operator<<(const char *str) {
    ORV_ASSERT_MSG(str, "c");
    // Past the assertion, a null text prints nothing.
    if (str) Print(str);
    return *this;
}

TextStream &TextStream::operator<<(const Symbol &sym) {
    Print(sym.Str());
    return *this;
}

// Makes one Print call per space; zero or a negative n prints nothing.
void TextStream::Space(int n) {
    for (int i = 0; i < n; i++) Print(" ");
}

void SpewInit() {}
void SpewTerminate() {}
