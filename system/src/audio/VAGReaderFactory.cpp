/*
 * Turns a file or memory image into the reader of its layout. Init starts an asynchronous read of
 * the header, the caller polls IsReady until it returns true, and GetReader then hands the reader
 * out. CreateReader picks the layout from the first bytes and checks the channels and rates before
 * it makes a reader. The open file belongs to the factory until then and to the reader afterwards.
 */
#include "audio/VAGReaderFactory.h"
#include "os/BufFile.h"
#include "os/Debug.h"
#include "os/File.h"
#include "audio/VAGFileReader_New.h"
#include "audio/VAGFileReader_Old.h"
#include <cstring>

VAGReaderFactory::VAGReaderFactory() : mFile(nullptr), mReader(nullptr), mStartMs(0), mRefused(false) { memset(mHeader, 0, sizeof(mHeader)); }

VAGReaderFactory::~VAGReaderFactory() { Clear(); }

void VAGReaderFactory::Clear() {
    // At most one of the two owns the file, since CreateReader clears mFile once the reader has
    // it, so these deletes do not free it twice.
    delete mFile;
    mFile = nullptr;
    delete mReader;
    mReader = nullptr;
    mRefused = false;
}

void VAGReaderFactory::Init(const char *file, float startMs) {
    int mode = VAGFileReader::OpenMode();
    Clear();
    mStartMs = startMs;
    mName = file ? file : "(null)";
    mFile = file ? NewFile(file, mode) : nullptr;
    if (!mFile) {
        mRefused = true;
        TheDebug.Fail(MakeString("\nFile not found:\n%s", mName.c_str()));
        return;
    }
    mFile->ReadAsync(mHeader, kHeaderBytes);
}

void VAGReaderFactory::Init(const void *buf, int bytes, float startMs) {
    Clear();
    mStartMs = startMs;
    mName = "(memory)";
    ORV_ASSERT(buf && bytes > 0);
    mFile = new BufFile(buf, bytes);
    mFile->ReadAsync(mHeader, kHeaderBytes);
}

bool VAGReaderFactory::IsReady() {
    // A refusal lasts until the next Init or Reset; up to then each call gives false.
    if (mRefused) return false;
    ORV_ASSERT(mFile);
    if (!mFile) return false;
    int bytes = 0;
    if (!mFile->ReadDone(bytes)) return false;
    return CreateReader(bytes);
}

VAGFileReader *VAGReaderFactory::GetReader() {
    ORV_ASSERT(mReader);
    VAGFileReader *reader = mReader;
    // Clearing the pointer gives ownership away: a later Clear must not delete a reader the caller
    // holds.
    mReader = nullptr;
    return reader;
}

void VAGReaderFactory::Refuse(const char *why) {
    mRefused = true;
    TheDebug.Fail(MakeString("%s is no stream file: %s", mName.c_str(), why));
}

bool VAGReaderFactory::CreateReader(int headerBytes) {
    if (headerBytes >= 4 && memcmp(mHeader, "VgS!", 4) == 0) {
        VGSHeader header;
        memset(&header, 0, sizeof(header));
        if (headerBytes < (int)sizeof(header)) {
            Refuse(MakeString("its %d bytes do not hold a VGS header", headerBytes));
            return false;
        }
        memcpy(&header, mHeader, sizeof(header));
        if (header.mVersion != 1 && header.mVersion != 2) {
            mRefused = true;
            TheDebug.Fail("unknown VGS version.\n");
            return false;
        }
        int channels = header.NumChannels();
        if (channels == 0) {
            Refuse("its header names no channel");
            return false;
        }
        for (int i = 0; i < channels; i++) {
            int rate = header.mChannels[i].mRate;
            if (rate < VAGFileReader::kMinSampleRate || rate > VAGFileReader::kMaxSampleRate) {
                Refuse(MakeString("its channel %d plays at %d Hz", i, rate));
                return false;
            }
        }
        // With a start of 0 this reader does not seek but reads on from where the header read
        // stopped, so kHeaderBytes has to equal the size of VGSHeader.
        mReader = new VAGFileReader_New(mFile, mStartMs, header);
    } else {
        int32_t header[4] = {};
        // A header too short to copy stays all zeros, so the message below still prints defined
        // values.
        if (headerBytes >= VAGFileReader_Old::kHeaderBytes) memcpy(header, mHeader, sizeof(header));
        if (headerBytes < VAGFileReader_Old::kHeaderBytes || !VAGFileReader_Old::HeaderFits(header, mFile->Size())) {
            Refuse(MakeString("no VGS magic, and no header of the older layout (%d channels at %d Hz, %d blocks each, "
                              "in %d bytes)",
                              header[0], header[1], header[2], mFile->Size()));
            return false;
        }
        mReader = new VAGFileReader_Old(mFile, mStartMs, header);
    }
    // The file is the reader's now.
    mFile = nullptr;
    return true;
}
