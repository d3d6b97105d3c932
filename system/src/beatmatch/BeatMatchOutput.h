#pragma once
#include "utl/TextStream.h"

class TextFileStream;

// The recorder of beat matching's decisions: while recording, every song start opens the next
// free numbered file "%05d.rec", and the matcher and its watchers write a line per swing, fret
// change, hit, miss, pass and seen gem, so runs can be compared.
class BeatMatchOutput : public TextStream {
public:
    BeatMatchOutput();
    virtual ~BeatMatchOutput();
    BeatMatchOutput(const BeatMatchOutput &) = delete;
    BeatMatchOutput &operator=(const BeatMatchOutput &) = delete;

    // Nothing without an open file; otherwise written and flushed at once.
    virtual void Print(const char *text);
    // On to a new file, unless the open one is still empty.
    void Reset();
    // A file is open: the writers format their lines only then.
    bool Active() const { return mFile != nullptr; }
    // Closes the file; the next Reset looks for a free number again.
    void Close();
    int FileNum() const { return mFileNum; }

private:
    int mFileNum;
    bool mWritten;
    TextFileStream *mFile;
};

extern BeatMatchOutput TheBeatMatchOutput;
