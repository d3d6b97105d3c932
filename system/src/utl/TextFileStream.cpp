#include "utl/TextStream.h"
#include "utl/FileStream.h"

TextFileStream::TextFileStream(const char *file)
    : mFile(new FileStream(file, FileStream::kWrite, true)) {}

TextFileStream::~TextFileStream() { delete mFile; }

bool TextFileStream::Fail() const { return mFile->Fail(); }

void TextFileStream::Print(const char *str) {
    if (!str) return;
    static const char kLineEnd[] = "\r\n";
    // Runs of plain bytes go out in one write each; a line feed not followed by a carriage
    // return goes out as carriage return plus line feed.
    const char *run = str;
    for (const char *c = str; *c; c++) {
        if (*c != '\n' || c[1] == '\r') continue;
        if (c > run) mFile->Write(run, (int)(c - run));
        mFile->Write(kLineEnd, 2);
        run = c + 1;
    }
    const char *end = run;
    while (*end) end++;
    if (end > run) mFile->Write(run, (int)(end - run));
}
