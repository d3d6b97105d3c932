#pragma once

class BinStream;
class FilePath;

// One sample's frames in memory: as read from a WAV file, or in a cached form made for a
// platform. The bytes come from and go back to the class's allocator hooks, which the synth
// points at its heap (and the console synth later at its own).
class SampleData {
public:
    enum Format {
        // 16-bit PCM from a WAV file.
        kPCM = 0,
        // 16-bit PCM from an old cached file made for another platform.
        kOldPCM = 1,
        // The console's ADPCM: 16-byte blocks of 28 frames.
        kADPCM = 2,
        // Another platform's compressed form, whose size cannot be computed.
        kXMA = 3,
    };
    static const int kRev = 11;

    typedef void *AllocFunc(int size);
    typedef void FreeFunc(void *mem);
    static void SetAllocator(AllocFunc *alloc, FreeFunc *free);

    SampleData();
    ~SampleData();
    SampleData(const SampleData &) = delete;
    SampleData &operator=(const SampleData &) = delete;

    // Frees the data and zeroes every field.
    void Reset();
    // Frees the data and keeps the other fields.
    void Dealloc();

    // The bytes the frames take in a format; ADPCM in whole groups of four blocks.
    int SizeAs(Format format) const;

    void Save(BinStream &s) const;
    // The record, or an old cached sample (a file that starts with its sample rate). A newer
    // record or a size the stream cannot hold is refused with a notice and leaves no data.
    void Load(BinStream &s, const FilePath &path);
    // A mono 16-bit PCM WAV file; any other shape is refused with a notice and leaves no data.
    void LoadWAV(BinStream &s, const FilePath &path);
    // Takes the frames as they are: 16-bit PCM, or ADPCM already encoded (`size` bytes).
    void Set(Format format, int frames, int rate, const void *data, int size);

    int NumSamples() const { return mNumSamples; }
    int SampleRate() const { return mSampleRate; }
    int SizeBytes() const { return mSizeBytes; }
    Format GetFormat() const { return mFormat; }
    const void *Data() const { return mData; }
    void *Data() { return mData; }

private:
    // From the hooks; false (and no data) when there is no memory.
    bool Alloc(int size);
    void LoadRecord(BinStream &s, int rev, const char *name);
    void LoadOldCached(BinStream &s, int rate, const char *name);

    int mNumSamples;
    int mSampleRate;
    int mSizeBytes;
    Format mFormat;
    void *mData;

    static AllocFunc *sAlloc;
    static FreeFunc *sFree;
};

// The synth's allocator for sample data: the current heap, tagged "Sample Data".
void *SampleAlloc(int size);
