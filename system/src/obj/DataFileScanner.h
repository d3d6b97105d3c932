#pragma once
#include <vector>

class BinStream;

// Token codes of the .dta scanner; 0 is the end of the input.
enum DataToken {
    kTokEnd = 0,
    kTokHex = 1,
    kTokFloat = 2,
    kTokInt = 3,
    kTokString = 4,
    kTokSymbol = 5,
    kTokQuotedSymbol = 6,
    kTokOpenArray = 7,
    kTokCloseArray = 8,
    kTokOpenProperty = 9,
    kTokCloseProperty = 10,
    kTokOpenCommand = 11,
    kTokCloseCommand = 12,
    kTokDefine = 13,
    kTokAutorun = 14,
    kTokInclude = 15,
    kTokMerge = 16,
    kTokVar = 17,
    kTokUnhandled = 18,
    kTokIfdef = 19,
    kTokIfndef = 20,
    kTokElse = 21,
    kTokEndif = 22,
    // A # followed by a word that is no directive; the parser reports it.
    kTokBadDirective = -1,
};

// The longest-match scanner of the text format. It asks its stream for one byte at a time and
// keeps what it has looked ahead at, so a token's text stays valid until the next call of Next.
class DataScanner {
public:
    // `line` counts the line feeds met outside texts and whole comments; `noComment` is false
    // inside an open block comment, where every token is dropped.
    DataScanner(BinStream *stream, int &line, bool &noComment);

    int Next();
    const char *Text() const { return &mBuf[mTokStart]; }
    int Length() const { return mTokLength; }
    // The line on which the last block comment opened with a lone /*.
    int CommentLine() const { return mCommentLine; }

private:
    // The byte i places past the position, or -1 past the end of the input.
    int Peek(int i);
    // Length of the run from the position of bytes that may form a symbol.
    int WordLength();
    // Offset from the position of the first `c` at or after `from`, or -1.
    int Find(char c, int from);
    int WordRule(int length);
    void Compact();

    BinStream *mStream;
    int &mLine;
    bool &mNoComment;
    int mCommentLine;
    std::vector<char> mBuf;
    int mPos;
    int mEnd;
    bool mAtEnd;
    int mTokStart;
    int mTokLength;
};
