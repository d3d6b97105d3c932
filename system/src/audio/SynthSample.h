#pragma once
#include "obj/Object.h"
#include "os/Platform.h"
#include "audio/SampleData.h"
#include "utl/FilePath.h"

class ObjectDir;
class SampleInst;

// One recorded sound of a bank: its WAV file, its loop points and its data. The data comes
// through the load manager's "wav" loader (in the platform's cached form) or, from a cached
// bank, inline with the record. A plain sample cannot play; the console's subclass uploads the
// data and makes the voices, and is registered under this class name after it.
// Object is a plain base, not a virtual one: references to it convert its pointer while it
// is being destroyed, which only a plain base allows.
class SynthSample : public Orv::Object {
    ORV_DECLARE_OBJECT(SynthSample)
public:
    enum SyncType {
        // The file changed: load the data again.
        kSyncFile = 0,
        kSyncLoop = 1,
        // The data came inline with the record.
        kSyncData = 2,
    };
    static const int kRev = 5;

    SynthSample();
    virtual ~SynthSample();
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    virtual bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    virtual void Save(BinStream &s) override;
    virtual void Copy(const Orv::Object *from, Orv::CopyType type) override;
    virtual void Load(BinStream &s) override;
    virtual void PreLoad(BinStream &s) override;
    virtual void PostLoad(BinStream &s) override;

    // A new voice, owned by the caller; null when the sample cannot play.
    virtual SampleInst *NewInst() const { return nullptr; }
    virtual float LengthMs() const { return 0; }
    virtual void Sync(SyncType type);

    // The factory and the data's allocator.
    static void Init();

    // Resolved against the current file root.
    void SetFile(const char *file);
    const FilePath &File() const { return mFile; }
    void SetIsLooped(bool looped);
    void SetLoopStartSamp(int frame);
    void SetLoopEndSamp(int frame);
    bool IsLooped() const { return mIsLooped; }
    int LoopStartSamp() const { return mLoopStartSamp; }
    int LoopEndSamp() const { return mLoopEndSamp; }
    int GetSampleRate() const { return mData.SampleRate(); }
    SampleData &Data() { return mData; }
    const SampleData &Data() const { return mData; }

    // The data's size in that platform's form.
    int GetPlatformSize(Platform platform) const;
    // The sound memory of the whole directory holding the sample, "%i kB" (or "%i blocks" of
    // 64 bytes without `kb`), rounded up; "0" outside any directory.
    DataNode OnBankSize(bool kb, Platform platform);

protected:
    FilePath mFile;
    bool mIsLooped;
    int mLoopStartSamp;
    int mLoopEndSamp;
    SampleData mData;
};

// The sum of GetPlatformSize over the samples of a directory and its subdirectories.
int SampleMemOf(ObjectDir *dir, Platform platform);
