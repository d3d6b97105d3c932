/*
 * Loads a bank's sample records and the sound data behind them. PreLoad reads the fields and
 * either reads inline data in cache mode or queues a loader for the file; PostLoad must follow,
 * since its Sync collects that loader. Sync(kSyncFile) is the path from a file name to data,
 * shared by loading, copying and edits of the name.
 */
#include "audio/SynthSample.h"
#include "obj/DirLoaderPath.h"
#include "obj/ObjDirItr.h"
#include "obj/PropSync_p.h"
#include "os/Debug.h"
#include "utl/BufStream.h"
#include "obj/LoadMgr.h"
#include "obj/LoaderFile.h"
#include "utl/Mem.h"

void SynthSample::Init() {
    RegisterFactory(StaticClassName(), NewObject);
    // SynthSamplePs::Init registers the same class name and sets another allocator, so it has to
    // run after this for the console's versions to hold.
    SampleData::SetAllocator(SampleAlloc, MemFree);
}

SynthSample::SynthSample() : mIsLooped(false), mLoopStartSamp(0), mLoopEndSamp(-1) {}

SynthSample::~SynthSample() {}

void SynthSample::SetFile(const char *file) {
    mFile.Set(FilePath::sRoot.c_str(), file);
    Sync(kSyncFile);
}

void SynthSample::SetIsLooped(bool looped) {
    mIsLooped = looped;
    Sync(kSyncLoop);
}

void SynthSample::SetLoopStartSamp(int frame) {
    mLoopStartSamp = frame;
    Sync(kSyncLoop);
}

void SynthSample::SetLoopEndSamp(int frame) {
    mLoopEndSamp = frame;
    Sync(kSyncLoop);
}

void SynthSample::Sync(SyncType type) {
    // Here a loop change needs nothing beyond the stored fields, and inline data is already in
    // mData. The setters call Sync all the same because SynthSamplePs overrides it and must place
    // the data again.
    if (type != kSyncFile) return;
    // The old data goes before the name is checked, so an empty or refused name leaves the sample
    // without data, not with the previous sound.
    mData.Reset();
    // The name comes from a bank or a script: it is read only inside the data root.
    if (mFile.empty() || !SceneDataPathOk(mFile.c_str())) return;
    // This has to be asked before the next call, which may make a loader; afterwards there is no
    // telling a loader that was already queued from one made here.
    bool queued = TheLoadMgr.GetLoader(mFile, false) != nullptr;
    Loader *loader = TheLoadMgr.GetLoader(mFile, true);
    FileLoader *fl = dynamic_cast<FileLoader *>(loader);
    if (!fl) {
        // Some other kind of file: a loader made only for this would belong to no one.
        if (loader && !queued) delete loader;
        return;
    }
    void *buffer = fl->Buffer();
    int size = fl->Size();
    if (buffer) {
        BufStream s(buffer, size, true);
        if (TheLoadMgr.GetPlatform() == kPlatformPC) {
            mData.LoadWAV(s, mFile);
        } else {
            mData.Load(s, mFile);
        }
    }
    // The buffer is freed apart from its loader and after the stream has been read. A loader with
    // no buffer leaves mData empty but is still deleted.
    delete fl;
    MemFree(buffer);
}

int SynthSample::GetPlatformSize(Platform platform) const {
    // Every platform but the PS2, kPlatformNone included, is counted as PCM.
    return mData.SizeAs(platform == kPlatformPS2 ? SampleData::kADPCM : SampleData::kPCM);
}

int SampleMemOf(ObjectDir *dir, Platform platform) {
    if (!dir) return 0;
    int sum = 0;
    for (ObjDirItr<SynthSample> it(dir, true); it; ++it) sum += it->GetPlatformSize(platform);
    return sum;
}

DataNode SynthSample::OnBankSize(bool kb, Platform platform) {
    ObjectDir *dir = Dir();
    if (!dir) return DataNode("0");
    int bytes = SampleMemOf(dir, platform);
    // Adding one less than the unit rounds up: 1025 bytes give 2048 / 1024 = 2 kB, and 65 bytes
    // give 128 / 64 = 2 blocks.
    if (kb) return DataNode(MakeString("%i kB", (bytes + 1023) / 1024));
    return DataNode(MakeString("%i blocks", (bytes + 63) / 64));
}

void SynthSample::Save(BinStream &s) {
    s << kRev;
    Orv::Object::Save(s);
    s << mFile << mIsLooped << mLoopStartSamp << mLoopEndSamp;
    // PreLoad reads this inline data only in cache mode, so a bank must be loaded in the mode it
    // was saved in or the stream falls out of step.
    if (TheLoadMgr.CacheMode()) mData.Save(s);
}

void SynthSample::PreLoad(BinStream &s) {
    int rev = 0;
    s >> rev;
    if (rev > kRev) {
        TheDebug.Notify("Can't load new Sample");
        return;
    }
    // Records of rev 1 hold no base object part, so reading one would consume the sample's own
    // fields.
    if (rev >= 2) Orv::Object::Load(s);
    s >> mFile >> mIsLooped >> mLoopStartSamp;
    if (rev >= 3) {
        s >> mLoopEndSamp;
    } else {
        // Set explicitly, so that an object loaded a second time does not keep an earlier end
        // point.
        mLoopEndSamp = -1;
    }
    if (TheLoadMgr.CacheMode() && rev >= 5) {
        mData.Load(s, mFile);
    } else if (rev >= 4 && !mFile.empty() && !TheLoadMgr.GetLoader(mFile, false) &&
               SceneDataPathOk(mFile.c_str())) {
        // Read while the rest of the bank loads; PostLoad collects it. Two samples of one file
        // share the loader.
        TheLoadMgr.AddLoader(mFile, true);
    }
}

// In cache mode kSyncFile would reset the data that PreLoad has just read; kSyncData leaves it for
// a subclass to place.
void SynthSample::PostLoad(BinStream &s) { Sync(TheLoadMgr.CacheMode() ? kSyncData : kSyncFile); }

void SynthSample::Load(BinStream &s) {
    PreLoad(s);
    PostLoad(s);
}

void SynthSample::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const SynthSample *src = dynamic_cast<const SynthSample *>(from);
    // A merge keeps this sample's own fields. The data itself is not copied in either case: the
    // Sync below loads it again from mFile.
    if (src && type != Orv::kCopyMerge) {
        mFile = src->mFile;
        mIsLooped = src->mIsLooped;
        mLoopStartSamp = src->mLoopStartSamp;
        mLoopEndSamp = src->mLoopEndSamp;
    }
    Sync(kSyncFile);
}

bool SynthSample::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol file("file"), looped("looped"), loop_start_sample("loop_start_sample"),
        loop_end_sample("loop_end_sample"), sample_rate("sample_rate"), size_ps2("size_ps2"),
        bank_size_kb_ps2("bank_size_kb_ps2");
    Symbol name = path->Sym(0);
    bool write = !(op & (kPropGet | kPropSize));
    if (name == file) {
        PropSync(mFile, val, path, 1, op);
        if (write) Sync(kSyncFile);
        return true;
    }
    if (name == looped || name == loop_start_sample || name == loop_end_sample) {
        if (name == looped) {
            PropSync(mIsLooped, val, path, 1, op);
        } else {
            PropSync(name == loop_start_sample ? mLoopStartSamp : mLoopEndSamp, val, path, 1, op);
        }
        if (write) Sync(kSyncLoop);
        return true;
    }
    if (name == sample_rate || name == size_ps2 || name == bank_size_kb_ps2) {
        // These three are derived values. An attempt to write one is reported but still returns
        // true, because the name is known.
        if (op != kPropGet) {
            TheDebug.Notify(MakeString("can't set property %s", name));
        } else if (name == sample_rate) {
            val = DataNode(GetSampleRate());
        } else if (name == size_ps2) {
            val = DataNode(GetPlatformSize(kPlatformPS2));
        } else {
            val = OnBankSize(true, kPlatformPS2);
        }
        return true;
    }
    return false;
}

DataNode SynthSample::Handle(DataArray *msg, bool warn) { return Orv::Object::Handle(msg, warn); }
