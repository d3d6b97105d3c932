/*
 * Writes each line to the open recording and flushes it at once; Reset moves on to an unused file
 * number.
 */
#include "beatmatch/BeatMatchOutput.h"
#include "os/Debug.h"
#include "os/File.h"
#include "utl/FileStream.h"
#include "utl/MakeString.h"
#include "utl/Str.h"

BeatMatchOutput TheBeatMatchOutput;

BeatMatchOutput::BeatMatchOutput() : mFileNum(0), mWritten(false), mFile(nullptr) {}

BeatMatchOutput::~BeatMatchOutput() { Close(); }

void BeatMatchOutput::Print(const char *text) {
    if (!mFile) return;
    mFile->Print(text);
    mFile->File().Flush();
    mWritten = true;
}

void BeatMatchOutput::Close() {
    delete mFile;
    mFile = nullptr;
}

void BeatMatchOutput::Reset() {
    if (mFile && !mWritten) return;
    Close();
    // The number is kept between calls: with 00000.rec and 00001.rec on disk the search stops at
    // 2, and the next one goes on from there.
    FileStat stat;
    while (FileGetStat(MakeString("%05d.rec", mFileNum), &stat) >= 0) mFileNum++;
    String name(MakeString("%05d.rec", mFileNum));
    mFile = new TextFileStream(name.c_str());
    mWritten = false;
    // Closing after a failed open leaves no file, so later prints do nothing.
    if (mFile->Fail()) {
        ORV_NOTIFY("Could not open the recording %s", name.c_str());
        Close();
    }
}
