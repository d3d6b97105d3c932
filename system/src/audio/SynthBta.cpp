// The old text form of sound banks: effects, loop points and sequences in .dta syntax, turned
// into the same objects a bank scene file holds.
#include "math/Decibels.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DirLoaderPath.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/File.h"
#include "audio/Ps2ADSR.h"
#include "audio/Sequence.h"
#include "audio/Sfx.h"
#include "audio/Synth.h"
#include "audio/SynthSample.h"
#include "obj/LoadMgr.h"
#include <cmath>

namespace {

// Names of unnamed sequences count up across every bank.
int gSeqCount = 0;

// Puts the load manager's edit mode back however the load ends.
class EditModeScope {
public:
    EditModeScope() : mOld(TheLoadMgr.EditMode()) { TheLoadMgr.SetEditMode(true); }
    ~EditModeScope() { TheLoadMgr.SetEditMode(mOld); }

private:
    bool mOld;
};

// A class made through the factories, so the platform's forms are used, and named in the bank;
// null, with a notice, when the name is already another object's there (the new one would
// belong to no bank).
template <class T> T *MakeNamed(const char *name, ObjectDir *dir) {
    if (!name || !*name) {
        TheDebug.Notify(MakeString("a %s of the bank has no name", T::StaticClassName().Str()));
        return nullptr;
    }
    if (Orv::Object *taken = dir->Find<Orv::Object>(name, false)) {
        TheDebug.Notify(MakeString("%s already names a %s in the bank", name, taken->ClassName().Str()));
        return nullptr;
    }
    T *obj = Orv::Object::New<T>();
    if (!obj) obj = new T;
    obj->SetName(name, dir);
    return obj;
}

// A plain number (average, no spread) or an array or command whose nodes 1 and 2 are the ends;
// node 0 is not read. Volumes are amplitude ratios, in dB before averaging.
void ReadRange(DataArray *elem, const char *key, bool ratios, float &avg, float &spread) {
    DataArray *keyed = elem->FindArray(Symbol(key), true);
    if (!keyed) return;
    const DataNode &n = keyed->Node(1);
    if (n.Type() == kDataArray || n.Type() == kDataCommand) {
        DataArray *range = n.Type() == kDataArray ? n.Array(keyed) : n.Command(keyed);
        float a = range->Float(1), b = range->Float(2);
        if (ratios) {
            a = RatioToDb(a);
            b = RatioToDb(b);
        }
        avg = (a + b) / 2;
        spread = fabsf(a - b) / 2;
    } else {
        float v = keyed->Float(1);
        avg = ratios ? RatioToDb(v) : v;
        spread = 0;
    }
}

Sequence *LoadOldSequence(DataArray *a, ObjectDir *dir) {
    static Symbol random_group_seq("random_group_seq"), serial_group_seq("serial_group_seq"),
        parallel_group_seq("parallel_group_seq"), sfx_seq("sfx_seq"), wait_seq("wait_seq"),
        vol_mod_seq("vol_mod_seq"), pan_mod_seq("pan_mod_seq"), transpose_mod_seq("transpose_mod_seq"),
        loop_mod_seq("loop_mod_seq");
    String name;
    a->FindData(Symbol("name"), name, false);
    if (name.empty()) name = MakeString("Sequence%i", ++gSeqCount);
    Symbol type = a->Sym(0);
    Sequence *seq = nullptr;
    GroupSeq *group = nullptr;
    if (type == random_group_seq) {
        RandomGroupSeq *r = MakeNamed<RandomGroupSeq>(name.c_str(), dir);
        if (!r) return nullptr;
        int n = 1;
        a->FindData(Symbol("num_seqs"), n, false);
        r->SetNumSimul(n);
        seq = group = r;
    } else if (type == serial_group_seq) {
        seq = group = MakeNamed<SerialGroupSeq>(name.c_str(), dir);
        if (!seq) return nullptr;
    } else if (type == parallel_group_seq) {
        seq = group = MakeNamed<ParallelGroupSeq>(name.c_str(), dir);
        if (!seq) return nullptr;
    } else if (type == sfx_seq) {
        SfxSeq *s = MakeNamed<SfxSeq>(name.c_str(), dir);
        if (!s) return nullptr;
        const char *sfxName = "";
        a->FindData(Symbol("sfx"), sfxName, true);
        Sfx *sfx = dir->Find<Sfx>(sfxName, false);
        if (!sfx) TheDebug.Notify(MakeString("couldn't find sfx %s", sfxName));
        s->SetSfx(sfx);
        float avg = 0, spread = 0;
        ReadRange(a, "volume", true, avg, spread);
        s->SetAvgVolume(avg);
        s->SetVolSpread(spread);
        avg = spread = 0;
        ReadRange(a, "pan", false, avg, spread);
        s->SetAvgPan(avg);
        s->SetPanSpread(spread);
        float transpose = 0;
        a->FindData(Symbol("transpose"), transpose, false);
        s->SetAvgTranspose(transpose);
        seq = s;
    } else if (type == wait_seq) {
        WaitSeq *w = MakeNamed<WaitSeq>(name.c_str(), dir);
        if (!w) return nullptr;
        float avg = 0, spread = 0;
        ReadRange(a, "secs", false, avg, spread);
        w->SetAvgWaitSeconds(avg);
        w->SetWaitSpread(spread);
        seq = w;
    } else if (type == vol_mod_seq || type == pan_mod_seq || type == transpose_mod_seq || type == loop_mod_seq) {
        // The modulation is dropped: the wrapped sequence stands in its place.
        DataArray *wrapped = a->FindArray(Symbol("wrapped"), true);
        return wrapped ? LoadOldSequence(wrapped->Array(1), dir) : nullptr;
    } else {
        TheDebug.Notify(MakeString("can't load sequence of type %s", type));
        return nullptr;
    }
    if (group) {
        DataArray *children = a->FindArray(Symbol("children"), true);
        for (int i = 1; children && i < children->Size(); i++) {
            Sequence *obj = LoadOldSequence(children->Array(i), dir);
            // The children list takes no null entries.
            if (!ORV_CHECK(obj)) continue;
            group->Children().push_back(obj);
        }
    }
    return seq;
}

void LoadEffects(DataArray *effects, ObjectDir *dir) {
    for (int i = 1; effects && i < effects->Size(); i++) {
        DataArray *e = effects->Array(i);
        const char *name = e->Str(0);
        Sfx *sfx = dir->Find<Sfx>(name, false);
        if (!sfx) sfx = MakeNamed<Sfx>(name, dir);
        if (!sfx) continue;

        const char *path = "";
        e->FindData(Symbol("sample"), path, true);
        String sampleName = FileGetName(path);
        // A sample needs a file name to be found by: one without would belong to no bank.
        if (sampleName.empty()) {
            TheDebug.Notify(MakeString("sfx %s: no sample file in \"%s\"", name, path));
            continue;
        }
        SynthSample *sample = dir->Find<SynthSample>(sampleName.c_str(), false);
        if (!sample) {
            sample = MakeNamed<SynthSample>(sampleName.c_str(), dir);
            if (!sample) continue;
            sample->SetFile(path);
        }
        sfx->Maps().push_back(SfxMap(sfx));
        SfxMap &map = sfx->Maps().back();
        map.SetSample(sample);
        float volume = 1, pan = 0, transpose = 0;
        int core = kFXCoreNone;
        e->FindData(Symbol("volume"), volume, true);
        e->FindData(Symbol("pan"), pan, true);
        e->FindData(Symbol("transpose"), transpose, true);
        e->FindData(Symbol("fx"), core, true);
        map.mVolume = RatioToDb(volume);
        map.mPan = pan;
        map.mTranspose = transpose;
        map.mFXCore = (FXCore)core;
        DataArray *adsr = e->FindArray(Symbol("adsr"), false);
        if (adsr) {
            // The console envelope's eight register values; a mode that is none of its
            // values cannot be one, so each is checked before it becomes one.
            int attackMode = adsr->Int(1), sustainMode = adsr->Int(5), releaseMode = adsr->Int(7);
            if (!ORV_CHECK(attackMode == Ps2ADSR::kAttackLinear || attackMode == Ps2ADSR::kAttackExp) ||
                !ORV_CHECK(sustainMode == Ps2ADSR::kSustainLinInc || sustainMode == Ps2ADSR::kSustainLinDec ||
                           sustainMode == Ps2ADSR::kSustainExpInc || sustainMode == Ps2ADSR::kSustainExpDec) ||
                !ORV_CHECK(releaseMode == Ps2ADSR::kReleaseLinear || releaseMode == Ps2ADSR::kReleaseExp))
                continue;
            Ps2ADSR packed;
            packed.SetAttackMode((Ps2ADSR::AttackMode)attackMode);
            packed.SetAttackRate(adsr->Int(2));
            packed.SetDecayRate(adsr->Int(3));
            packed.SetSustainLevel(adsr->Int(4));
            packed.SetSustainMode((Ps2ADSR::SustainMode)sustainMode);
            packed.SetSustainRate(adsr->Int(6));
            packed.SetReleaseMode((Ps2ADSR::ReleaseMode)releaseMode);
            packed.SetReleaseRate(adsr->Int(8));
            map.mADSR.Set(packed);
        }
    }
}

void LoadLoops(DataArray *loops, ObjectDir *dir) {
    for (int i = 1; loops && i < loops->Size(); i++) {
        DataArray *e = loops->Array(i);
        String name = FileGetName(e->Str(0));
        SynthSample *sample = dir->Find<SynthSample>(name.c_str(), false);
        if (!sample) {
            TheDebug.Notify(MakeString("loop not set for %s", name.c_str()));
            continue;
        }
        sample->SetLoopStartSamp(e->Int(1));
        sample->SetLoopEndSamp(e->Size() == 3 ? e->Int(2) : -1);
        sample->SetIsLooped(true);
    }
}

} // namespace

void Synth::LoadBtaBank(int slot, const char *file) {
    // A bank name from data is read only inside the data root; a refused one leaves the slot.
    FilePath path(FilePath::sRoot.c_str(), file);
    if (!GetSlot(slot) || !SceneDataPathOk(path.c_str())) return;
    UnloadBank(slot);
    ObjectDir *dir = Orv::Object::New<ObjectDir>();
    if (!dir) dir = new ObjectDir;
    GetSlot(slot)->mDir = dir;
    EditModeScope edit;
    DataArray *bank = DataReadFile(path.c_str());
    if (!bank) {
        ORV_FAIL("Couldn't read bank: %s", file);
        return;
    }
    // Held to the end of the load; the reader's own reference goes now.
    DataArrayPtr held(bank);
    bank->Release();
    {
        // Sample paths are next to the bank.
        FilePathRootScope root(FileMakePath(FilePath::sRoot.c_str(), FileGetPath(file)));
        LoadEffects(bank->FindArray(Symbol("sfx"), true), dir);
    }
    LoadLoops(bank->FindArray(Symbol("loops"), true), dir);
    DataArray *sequences = bank->FindArray(Symbol("sequences"), true);
    for (int i = 1; sequences && i < sequences->Size(); i++) LoadOldSequence(sequences->Array(i), dir);
}
