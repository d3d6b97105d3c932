// The .dta scanner: at each position the longest text that one of the rules matches is taken,
// the earlier rule winning a tie. Rule numbers below follow that order.
#include "obj/DataFileScanner.h"
#include "utl/Fail.h"
#include "utl/BinStream.h"
#include <cstring>

namespace {

// Splits a byte stream into script tokens, handed out one per call. DataScanner::Next skips
// blanks, returns brackets at once, and otherwise measures a word, classes it with WordRule, then
// lets quotes and comments claim a longer text. Peek alone reads the stream, filling mBuf, and
// Compact discards what is consumed. The line count and the comment flag belong to the caller and
// are updated through references, so both must outlive the scanner.
const int kStartBuffer = 16384;

enum Rule {
    kRuleString = 2,
    kRuleQuotedSymbol = 3,
    kRuleWholeComment = 4,
    kRuleOpenComment = 5,
    kRuleCloseComment = 6,
    kRuleLineComment = 7,
    kRuleUnhandled = 8,
    kRuleHex = 9,
    kRuleInt = 10,
    kRuleFloat = 11,
    kRuleFloatExp = 12,
    kRuleInclude = 13,
    kRuleMerge = 14,
    kRuleIfdef = 15,
    kRuleIfndef = 16,
    kRuleElse = 17,
    kRuleEndif = 18,
    kRuleDefine = 19,
    kRuleAutorun = 20,
    kRuleBadDirective = 21,
    kRuleVar = 22,
    kRuleSymbol = 23,
};

struct Directive {
    const char *word;
    int rule;
    int token;
};

const Directive kDirectives[] = {
    {"#include", kRuleInclude, kTokInclude}, {"#merge", kRuleMerge, kTokMerge},
    {"#ifdef", kRuleIfdef, kTokIfdef},       {"#ifndef", kRuleIfndef, kTokIfndef},
    {"#else", kRuleElse, kTokElse},          {"#endif", kRuleEndif, kTokEndif},
    {"#define", kRuleDefine, kTokDefine},    {"#autorun", kRuleAutorun, kTokAutorun},
};

// Quotes, semicolons, slashes and # count as word bytes, so a;b is one symbol and a comment begins
// only where a token could. The -1 of Peek ends a word at the end of the input.
bool IsWordChar(int c) {
    switch (c) {
    case -1:
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '(':
    case ')':
    case '[':
    case ']':
    case '{':
    case '}':
        return false;
    default:
        return true;
    }
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

int TokenOfRule(int rule) {
    switch (rule) {
    case kRuleString:
        return kTokString;
    case kRuleQuotedSymbol:
        return kTokQuotedSymbol;
    case kRuleUnhandled:
        return kTokUnhandled;
    case kRuleHex:
        return kTokHex;
    case kRuleInt:
        return kTokInt;
    case kRuleFloat:
    case kRuleFloatExp:
        return kTokFloat;
    case kRuleBadDirective:
        return kTokBadDirective;
    case kRuleVar:
        return kTokVar;
    case kRuleSymbol:
        return kTokSymbol;
    default:
        for (const Directive &d : kDirectives) {
            if (d.rule == rule) return d.token;
        }
        return kTokSymbol;
    }
}

int BracketToken(int c) {
    switch (c) {
    case '(':
        return kTokOpenArray;
    case ')':
        return kTokCloseArray;
    case '[':
        return kTokOpenProperty;
    case ']':
        return kTokCloseProperty;
    case '{':
        return kTokOpenCommand;
    case '}':
        return kTokCloseCommand;
    default:
        return 0;
    }
}

}

DataScanner::DataScanner(BinStream *stream, int &line, bool &noComment)
    : mStream(stream), mLine(line), mNoComment(noComment), mCommentLine(0), mPos(0), mEnd(0),
      mAtEnd(false), mTokStart(0), mTokLength(0) {
    mBuf.resize(kStartBuffer);
}

// Positions are kept as offsets because the resize can move the buffer. The end is latched in
// mAtEnd, so no read is tried after a failure, and a null stream acts as empty input.
int DataScanner::Peek(int i) {
    while (mPos + i >= mEnd) {
        if (mAtEnd) return -1;
        // One byte at a time: the stream may still be arriving, and nothing past the token
        // in hand is taken from it.
        if (!mStream || mStream->Fail() || mStream->Eof()) {
            mAtEnd = true;
            return -1;
        }
        if (mEnd == (int)mBuf.size()) mBuf.resize(mBuf.size() * 2);
        mStream->Read(&mBuf[mEnd], 1);
        ORV_ASSERT(!mStream->Fail());
        if (mStream->Fail()) {
            mAtEnd = true;
            return -1;
        }
        mEnd++;
    }
    // Unsigned, so that the byte 0xFF gives 255 and is not taken for the -1 of the end.
    return (unsigned char)mBuf[mPos + i];
}

int DataScanner::WordLength() {
    int n = 0;
    while (IsWordChar(Peek(n))) n++;
    return n;
}

int DataScanner::Find(char c, int from) {
    for (int i = from;; i++) {
        int b = Peek(i);
        if (b < 0) return -1;
        if (b == (unsigned char)c) return i;
    }
}

// Tests run in rule order, so the first match is also the lowest rule. The pointer into mBuf holds
// because nothing here calls Peek.
int DataScanner::WordRule(int length) {
    const char *t = &mBuf[mPos];
    if (length == 14 && memcmp(t, "kDataUnhandled", 14) == 0) return kRuleUnhandled;
    if (length > 2 && t[0] == '0' && t[1] == 'x') {
        int i = 2;
        while (i < length && IsHex(t[i])) i++;
        if (i == length) return kRuleHex;
    }
    int i = (t[0] == '+' || t[0] == '-') ? 1 : 0;
    int start = i;
    while (i < length && IsDigit(t[i])) i++;
    if (i == length && i > start) return kRuleInt;
    // Digits may be missing on either side of the point, so 5. and .5 are floats. An exponent
    // counts only after a point and needs a digit: 1.5e-3 is a float, while 1e5 and 1.5e become
    // symbols.
    if (i < length && t[i] == '.') {
        i++;
        while (i < length && IsDigit(t[i])) i++;
        if (i == length) return kRuleFloat;
        if (t[i] == 'e' || t[i] == 'E') {
            i++;
            if (i < length && (t[i] == '+' || t[i] == '-')) i++;
            int digits = i;
            while (i < length && IsDigit(t[i])) i++;
            if (i == length && i > digits) return kRuleFloatExp;
        }
    }
    for (const Directive &d : kDirectives) {
        if ((int)strlen(d.word) == length && memcmp(t, d.word, length) == 0) return d.rule;
    }
    if (length >= 2 && t[0] == '#') return kRuleBadDirective;
    if (length >= 2 && t[0] == '$') return kRuleVar;
    return kRuleSymbol;
}

// An earlier Text() result is void after this, as mTokStart is not adjusted. With the starting
// 16384 bytes and mPos at 8193, at most 8191 bytes move down.
void DataScanner::Compact() {
    int keep = mEnd - mPos;
    if (keep > 0) memmove(&mBuf[0], &mBuf[mPos], keep);
    mEnd = keep;
    mPos = 0;
}

int DataScanner::Next() {
    for (;;) {
        // Move the lookahead down only when it is cheap compared to what it frees.
        if (mPos == mEnd || mPos > (int)mBuf.size() / 2) Compact();
        int c = Peek(0);
        mTokStart = mPos;
        mTokLength = 0;
        if (c < 0) return kTokEnd;
        if (c == '\n') {
            // Counted even inside a block comment.
            mLine++;
            mPos++;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            mPos++;
            continue;
        }
        if (int bracket = BracketToken(c)) {
            mPos++;
            mTokLength = 1;
            if (!mNoComment) continue;
            return bracket;
        }

        int length = WordLength();
        int rule = WordRule(length);
        auto consider = [&](int l, int r) {
            if (l > length || (l == length && r < rule)) {
                length = l;
                rule = r;
            }
        };
        if (c == '"') {
            // An unclosed quote makes this read to the end of the input; the word measured above
            // then stands, and the rest stays in mBuf.
            int close = Find('"', 1);
            if (close > 0) consider(close + 1, kRuleString);
        } else if (c == '\'') {
            int close = Find('\'', 1);
            if (close > 0) consider(close + 1, kRuleQuotedSymbol);
        } else if (c == '/' && Peek(1) == '*') {
            int star = Find('*', 2);
            if (star > 0 && Peek(star + 1) == '/') consider(star + 2, kRuleWholeComment);
            consider(2, kRuleOpenComment);
        } else if (c == '*' && Peek(1) == '/') {
            consider(2, kRuleCloseComment);
        } else if (c == ';') {
            // The line feed is left out of the length so that the next pass counts it. Without
            // one, Find has buffered all the input, and mEnd - mPos covers the rest.
            int feed = Find('\n', 1);
            consider(feed > 0 ? feed : mEnd - mPos, kRuleLineComment);
        }

        mPos += length;
        mTokLength = length;
        switch (rule) {
        case kRuleWholeComment:
        case kRuleLineComment:
            continue;
        case kRuleOpenComment:
            // A second opening inside a block keeps the first line. Blocks do not nest: the first
            // closing rule ends them.
            if (mNoComment) mCommentLine = mLine;
            mNoComment = false;
            continue;
        case kRuleCloseComment:
            mNoComment = true;
            continue;
        default:
            break;
        }
        if (!mNoComment) continue;
        return TokenOfRule(rule);
    }
}
