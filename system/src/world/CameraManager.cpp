/*
 * Decides which shot drives the venue's camera and advances it on each poll. A pick gathers
 * candidates by category, filter and the shot's own script, then draws one at random by weight;
 * forced shots and scripted sequences start shots without a draw or step through a list of
 * entries. SyncObjects fills the category lists that picks search, and scripts run during a pick
 * may call it again. Before another shot starts, the old one gives back the objects it hid. An
 * active free camera blocks picks, forced shots and new sequences.
 */
#include "world/CameraManager.h"
#include "obj/AutoTimer.h"
#include "obj/DataUtl.h"
#include "obj/Msg.h"
#include "obj/ObjDirItr.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Cam.h"
#include "render/FreeCamera.h"
#include "render/Rnd.h"
#include "utl/MakeString.h"
#include "utl/Rand.h"
#include "world/CamShot.h"
#include "world/Dir.h"

namespace {

// The variable is looked up once and its value read on each call, so the switch works while
// running. Anything but the integer 0 turns the messages on.
bool CameraSpew() {
    static DataNode *spew = DataVariable(Symbol("camera_spew"));
    return !(spew->Type() == kDataInt && spew->Int() == 0);
}

// A time the clock does not reach in practice, used for sequence entries that hold until something
// else takes over.
const float kNever = 1e30f;

Symbol ShotOkSym() {
    static Symbol shot_ok("shot_ok");
    return shot_ok;
}

}

// Polls the free camera while it is active, beside the manager's own poll.
class CameraManager::FreeCamTask : public Task {
public:
    explicit FreeCamTask(CameraManager *mgr) : mMgr(mgr) {}
    // Clears the manager's pointer whoever deletes the task, so the manager can delete it freely
    // and never holds a dead one.
    ~FreeCamTask() override { mMgr->mFreeCamTask = nullptr; }
    void Poll(float) override {
        if (mMgr->mFreeCam) mMgr->mFreeCam->Poll();
    }

private:
    CameraManager *mMgr;
};

CameraManager::CameraManager(WorldDir *parent)
    : mParent(parent), mTotalWeight(0), mSequence(nullptr), mSequenceLock(false), mCurrentIter(0),
      mNextSequenceTime(-1.0f), mSequenceUnits(Task::kTaskSeconds), mCurrentShot(parent), mShotStartTime(0),
      mFreeCam(nullptr), mFreeCamTask(nullptr), mPickEnabled(true), mSyncs(0), mPickSyncs(0) {
    ORV_ASSERT(parent);
}

CameraManager::~CameraManager() {
    // The hidden objects are restored while the current shot is still known, and the task goes
    // before the free camera that it polls.
    ReleaseSequence();
    RestoreCurrent();
    if (TheRnd) TheRnd->UnSetDepthOfField();
    delete mFreeCamTask;
    delete mFreeCam;
    mCurrentShot = nullptr;
    mCandidates.clear();
    mCategories.clear();
}

CamShot *CameraManager::CurrentShot() const { return mCurrentShot.Ptr(); }

bool CameraManager::InVenue(CamShot *shot) const {
    if (!shot) return false;
    ObjectDir *d = shot->Dir();
    ObjectDir *venue = mParent;
    // A shot in a subdirectory is the venue's too.
    for (int depth = 0; d && depth < 16; depth++) {
        if (d == venue) return true;
        ObjectDir *up = d->Dir();
        if (up == d) break;
        d = up;
    }
    return false;
}

// An unknown category gets an empty list at the end. That can move the whole vector, so callers
// keep the returned index and not a reference.
size_t CameraManager::Category(Symbol c) {
    for (size_t i = 0; i < mCategories.size(); i++) {
        if (mCategories[i].first == c) return i;
    }
    mCategories.emplace_back(c, ShotList());
    return mCategories.size() - 1;
}

void CameraManager::SyncObjects() {
    // Lets a pick in progress notice that its category and shot indices were made for older lists.
    mSyncs++;
    mCategories.clear();
    mCandidates.clear();
    for (ObjDirItr<CamShot> it(mParent, true); it; ++it) {
        CamShot *shot = it;
        mCategories[Category(shot->Category())].second.emplace_back(mParent, shot);
    }
}

// True means rejected. Every filter has to pass, and a null list rejects nothing.
bool CameraManager::ShotFiltered(CamShot *shot, const ShotFilters *filters) const {
    if (!filters) return false;
    for (const auto &f : *filters) {
        // A filter's key is either a property name or an array giving a path to a nested property.
        DataNode *prop = f.first.Type() == kDataArray ? shot->Property(f.first.Array(), true)
                                                      : shot->Property(f.first.Sym(), true);
        DataNode value = prop ? prop->Evaluate() : DataNode();
        bool pass;
        if (f.second.Type() == kDataArray) {
            // An array lists accepted values, one of which is enough: (1 3) passes a shot whose
            // property is 3 and rejects one with 2.
            pass = false;
            DataArray *accepted = f.second.Array();
            for (int i = 0; i < accepted->Size() && !pass; i++) pass = value == accepted->Node(i);
        } else {
            pass = value == f.second;
        }
        if (!pass) {
            if (CameraSpew()) {
                TheDebug.Print(MakeString("Shot %s rejected: fail on filter ", shot->Name()));
                f.first.Print(TheDebug, true);
                TheDebug.Print(".\n");
            }
            return true;
        }
    }
    return false;
}

// The shot_ok message of a pick and the current shot it names.
struct CameraManager::ShotOkAsk {
    Message mMsg;
    // Compared with the current shot to see whether the message is out of date.
    CamShot *mAbout;
};

bool CameraManager::AddCandidate(size_t category, size_t index, const ShotFilters *filters, const Message &ok,
                                 bool again) {
    CamShot *shot = mCategories[category].second[index].Ptr();
    // The shot's script is asked last, after the plain checks have dropped what they can. With
    // again set, shots already shown are let in.
    if (!InVenue(shot) || !shot->mEnabled || (!again && shot->mShown) || ShotFiltered(shot, filters) ||
        !shot->ShotOk(ok))
        return false;
    // The round starts over: a shot let in on the second pass counts as not shown, until Choose
    // marks the one it takes.
    if (again) shot->mShown = false;
    // Totals run on across candidates: weights 2, 1 and 3 are stored as 2, 3 and 6, the form
    // Choose searches.
    mTotalWeight += shot->SelectionWeight();
    mCandidates.push_back({category, index, shot, mTotalWeight});
    return true;
}

void CameraManager::AddCategory(size_t category, const ShotFilters *filters, ShotOkAsk &ask) {
    CamShot *current = CurrentShot();
    // An earlier category's scripts may have changed the current shot, and the message has to name
    // the present one.
    if (current != ask.mAbout) {
        ask.mMsg = Message(ShotOkSym(), DataNode(static_cast<Orv::Object *>(current)));
        ask.mAbout = current;
    }
    const Message &ok = ask.mMsg;
    // By index, the lists looked up again each time: a shot's script may sync the venue.
    bool added = false;
    // The call stands left of the || so that it runs for each shot, even after one has been added.
    for (size_t i = 0; category < mCategories.size() && i < mCategories[category].second.size(); i++)
        added = AddCandidate(category, i, filters, ok, false) || added;
    if (added) return;
    // Reached when no unshown shot was acceptable, so shots do not repeat until the category is
    // used up.
    for (size_t i = 0; category < mCategories.size() && i < mCategories[category].second.size(); i++)
        AddCandidate(category, i, filters, ok, true);
}

CamShot *CameraManager::CandidateShot(const Candidate &c) const {
    if (c.mCategory >= mCategories.size()) return nullptr;
    const ShotList &shots = mCategories[c.mCategory].second;
    if (c.mIndex >= shots.size()) return nullptr;
    // The list's handle has followed the shot: emptied if a script deleted it meanwhile. After a
    // sync the lists are new, and the shot counts only where it stands again.
    CamShot *shot = shots[c.mIndex].Ptr();
    // The remembered pointer is only compared, never followed, since its shot may be gone.
    if (mSyncs != mPickSyncs && shot != c.mShot) return nullptr;
    return shot;
}

CamShot *CameraManager::Choose() {
    float r = RandomFloat(0, mTotalWeight);
    CamShot *chosen = nullptr;
    for (const Candidate &c : mCandidates) {
        CamShot *shot = CandidateShot(c);
        // Takes the first running total that reaches r: with totals 2, 3 and 6, a draw of 2.5
        // picks the second. The share of a candidate that has vanished falls to the next one still
        // standing.
        if (shot && c.mTotal >= r) {
            chosen = shot;
            break;
        }
    }
    if (chosen) chosen->mShown = true;
    return chosen;
}

// The categories end with a null symbol; a list that starts with one means all categories. The
// result is null when nothing is acceptable.
CamShot *CameraManager::FindCameraShot(const Symbol *categories, const ShotFilters *filters) {
    static Timer *timer = AutoTimer::GetTimer(Symbol("cam_find"));
    AutoTimer t(timer);
    mTotalWeight = 0;
    mCandidates.clear();
    mPickSyncs = mSyncs;
    // One message asks every candidate, built again only if the current shot changes meanwhile.
    CamShot *current = CurrentShot();
    ShotOkAsk ask{Message(ShotOkSym(), DataNode(static_cast<Orv::Object *>(current))), current};
    if (categories[0].Null()) {
        // The size is read again on each turn because scripts asked along the way may rebuild the
        // lists.
        for (size_t i = 0; i < mCategories.size(); i++) AddCategory(i, filters, ask);
    } else {
        for (const Symbol *c = categories; !c->Null(); c++) AddCategory(Category(*c), filters, ask);
    }
    CamShot *shot = Choose();
    mCandidates.clear();
    return shot;
}

CamShot *CameraManager::FindCameraShot(Symbol category, const ShotFilters *filters) {
    Symbol list[2] = {category, Symbol()};
    return FindCameraShot(list, filters);
}

// Callers restore the previous shot's hidden objects first, because the old shot is forgotten
// here. The start time is in the new shot's units, the same clock Poll reads.
void CameraManager::StartShot(CamShot *shot) {
    mCurrentShot = shot;
    shot->StartAnim();
    mShotStartTime = TheTaskMgr.Time(shot->Units());
}

void CameraManager::RestoreCurrent() {
    if (CamShot *cur = CurrentShot()) cur->RestoreHiddenObjects();
}

void CameraManager::ReleaseSequence() {
    if (mSequence) mSequence->Release();
    // Poll compares this pointer with the one it holds to see whether a command ended or replaced
    // the sequence.
    mSequence = nullptr;
}

// Leaves out the checks for the free camera and a running sequence, so that Poll can pick for a
// sequence entry without ending that sequence.
CamShot *CameraManager::PickCameraShot_(const Symbol *categories, const ShotFilters *filters) {
    if (!mPickEnabled) return nullptr;
    CamShot *shot = FindCameraShot(categories, filters);
    if (!shot) {
        ORV_NOTIFY("Couldn't find an acceptable camera shot!");
        return nullptr;
    }
    if (CameraSpew()) TheDebug.Print(MakeString("Picked camera shot %s\n", shot->Name()));
    // Picking the shot that is already on lets it run on without a restart.
    if (shot != CurrentShot()) {
        RestoreCurrent();
        StartShot(shot);
    }
    return shot;
}

CamShot *CameraManager::PickCameraShot(const Symbol *categories, const ShotFilters *filters) {
    if (FreeCamActive()) return nullptr;
    if (mSequence) {
        // A locked sequence refuses the pick. An unlocked one ends here, even if no shot is then
        // found.
        if (mSequenceLock) return nullptr;
        ReleaseSequence();
    }
    return PickCameraShot_(categories, filters);
}

// Unlike a pick, this restarts the shot even when it is already the current one.
void CameraManager::ForceCameraShot_(CamShot *shot) {
    ORV_ASSERT_MSG(shot->Dir() == static_cast<ObjectDir *>(mParent), "shot->Dir() == mParent");
    shot->mShown = true;
    RestoreCurrent();
    StartShot(shot);
}

void CameraManager::ForceCameraShot(CamShot *shot) {
    if (FreeCamActive()) return;
    if (mSequence) {
        if (mSequenceLock) return;
        ReleaseSequence();
    }
    // A shot that is not the venue's is never started.
    if (!InVenue(shot)) return;
    ForceCameraShot_(shot);
}

void CameraManager::Poll() {
    if (CamShot *shot = CurrentShot()) {
        // Elapsed time in the shot's units times its frame rate: 2 units in at 30 frames per unit
        // is frame 60.
        float frame = (TheTaskMgr.Time(shot->Units()) - mShotStartTime) * shot->FramesPerUnit();
        shot->SetFrame(frame, 1.0f);
    }
    if (mFreeCam) mFreeCam->Poll();
    if (!mSequence || TheTaskMgr.Time(mSequenceUnits) < mNextSequenceTime) return;
    // The sequence may be replaced by what its commands run: hold it meanwhile.
    DataArray *seq = mSequence;
    seq->AddRef();
    // Commands between entries run back to back in the same poll, until a shot or category entry
    // or the end is reached.
    while (mCurrentIter < seq->Size() && seq->Type(mCurrentIter) == kDataCommand) {
        seq->Evaluate(mCurrentIter);
        // A command ended or replaced the sequence. Only the extra reference is dropped; the
        // iterator now belongs to the new sequence and is left alone.
        if (mSequence != seq) {
            seq->Release();
            return;
        }
        mCurrentIter++;
    }
    // The last entry has had its time, since this point is reached only once the next cut is due.
    if (mCurrentIter >= seq->Size()) {
        seq->Release();
        ReleaseSequence();
        return;
    }
    if (!ORV_CHECK_MSG(seq->Type(mCurrentIter) == kDataArray, "mSequence->Type(mCurrentIter) == kDataArray")) {
        seq->Release();
        ReleaseSequence();
        return;
    }
    DataArray *entry = seq->Array(mCurrentIter);
    // Gives up the extra reference; mSequence still has its own.
    seq->Release();
    static Symbol shotSym("shot"), categorySym("category");
    Symbol kind = entry->Size() > 0 && entry->Type(0) == kDataSymbol ? entry->Sym(0) : Symbol();
    CamShot *started = nullptr;
    if (kind == shotSym && entry->Size() > 1) {
        const char *name = entry->Str(1);
        started = mParent->Find<CamShot>(name);
        if (!started) {
            ORV_FAIL("Could not find %s", name);
            ReleaseSequence();
            return;
        }
        ForceCameraShot_(started);
    } else if (kind == categorySym && entry->Size() > 1) {
        Symbol list[2] = {entry->Sym(1), Symbol()};
        // Goes through the inner pick, so a disabled pick also yields no shot here and ends the
        // sequence.
        started = PickCameraShot_(list, nullptr);
    } else {
        ORV_FAIL("Expected 'shot' or 'category'");
        ReleaseSequence();
        return;
    }
    if (!started) {
        // Nothing to cut to: the sequence ends here.
        ReleaseSequence();
        return;
    }
    // The optional third element is a length in frames, and without it the shot's own duration is
    // used. A length of 60 at 30 frames per unit puts the next cut 2 units ahead, while 0 holds
    // the shot indefinitely.
    float length = entry->Size() > 2 ? entry->Float(2) : started->Duration();
    // Set before the clock is read below, so that the due time and the test in Poll use the same
    // units.
    mSequenceUnits = started->Units();
    mNextSequenceTime = length == 0 ? kNever : TheTaskMgr.Time(mSequenceUnits) + length / started->FramesPerUnit();
    mCurrentIter++;
}

DataNode CameraManager::OnPickCameraShot(DataArray *msg) {
    // One place more than the limit, for the null symbol that ends the list.
    Symbol categories[kMaxCategories + 1];
    const DataNode &arg = msg->Evaluate(2);
    if (arg.Type() == kDataArray) {
        DataArray *a = arg.Array();
        int n = a->Size();
        if (n > kMaxCategories) {
            ORV_NOTIFY("pick_shot: %d categories, only the first %d are taken", n, kMaxCategories);
            n = kMaxCategories;
        }
        for (int i = 0; i < n; i++) categories[i] = a->Sym(i);
        categories[n] = Symbol();
    } else {
        categories[0] = arg.Sym();
        categories[1] = Symbol();
    }
    ShotFilters filters;
    if (msg->Size() > 3) {
        const DataNode &f = msg->Evaluate(3);
        DataArray *list = f.Type() == kDataArray ? f.Array() : nullptr;
        for (int i = 0; list && i < list->Size(); i++) {
            DataArray *pair = list->Type(i) == kDataArray ? list->Array(i) : nullptr;
            // A malformed pair is reported and skipped, and the other filters still apply.
            if (!pair || pair->Size() < 2) {
                ORV_NOTIFY("pick_shot: filter %d is no (property value) pair", i);
                continue;
            }
            filters.emplace_back(pair->Evaluate(0), pair->Evaluate(1));
        }
    }
    CamShot *shot = PickCameraShot(categories, filters.empty() ? nullptr : &filters);
    return DataNode(static_cast<Orv::Object *>(shot));
}

DataNode CameraManager::OnForceCameraShot(DataArray *msg) {
    CamShot *shot = dynamic_cast<CamShot *>(msg->GetObj(2));
    if (!ORV_CHECK_MSG(shot, "shot")) return DataNode(1);
    ForceCameraShot(shot);
    return DataNode(1);
}

DataNode CameraManager::OnPlayCameraSequence(DataArray *msg) {
    if (FreeCamActive()) return DataNode(0);
    const DataNode &arg = msg->Evaluate(2);
    if (!ORV_CHECK_MSG(arg.Type() == kDataArray, "sequence")) return DataNode(0);
    // A due time of -1 lets the first entry start on the next poll without waiting out the old
    // sequence's time.
    mNextSequenceTime = -1.0f;
    mCurrentIter = 0;
    mSequenceUnits = Task::kTaskSeconds;
    DataArray *seq = arg.Array();
    // Referenced before the old sequence is released, since both may be the same array.
    seq->AddRef();
    ReleaseSequence();
    mSequence = seq;
    // Taken from the optional fourth element, unlocked by default. The lock holds off picks and
    // forced shots, but not another call of this method.
    mSequenceLock = msg->Size() > 3 && msg->Int(3) != 0;
    return DataNode(0);
}

DataNode CameraManager::OnCycleShot() {
    CamShot *first = nullptr, *next = nullptr;
    CamShot *cur = CurrentShot();
    bool passed = false;
    for (ObjDirItr<CamShot> it(mParent, true); it; ++it) {
        CamShot *s = it;
        if (!first) first = s;
        // Tested before passed is set for this shot, so the current shot is not taken as its own
        // successor.
        if (passed && !next) next = s;
        if (s == cur) passed = true;
    }
    // Wraps round: with shots A, B and C and C current, the next is A. Without a current shot it
    // also starts at the first.
    CamShot *target = cur && next ? next : first;
    if (target) ForceCameraShot(target);
    return DataNode(0);
}

DataNode CameraManager::OnTogglePickShot() {
    // Picks are switched off, including those of sequence entries; forced shots still work.
    mPickEnabled = !mPickEnabled;
    return DataNode(0);
}

int CameraManager::ToggleFreeCam(int pad) {
    if (!mFreeCam) {
        RndCam *cam = mParent->Cam();
        if (!ORV_CHECK_MSG(cam, "mParent->Cam()")) return 0;
        mFreeCam = new FreeCamera(cam, 0.001f, 0.2f, 0);
    }
    // The task's destructor clears the pointer, so deleting here leaves nothing stale behind
    // before a new task may be made.
    delete mFreeCamTask;
    mFreeCam->SetPad(pad);
    mFreeCam->AdvanceState();
    if (mFreeCam->Active()) {
        // The shot and the sequence are let go so that Poll no longer moves the camera the user is
        // steering. Restoring comes first, while the shot is still current.
        RestoreCurrent();
        mCurrentShot = nullptr;
        ReleaseSequence();
        mFreeCamTask = new FreeCamTask(this);
        mFreeCamTask->Start(0, Task::kTaskBeats);
    } else {
        delete mFreeCamTask;
    }
    return mFreeCam->Active() ? 1 : 0;
}

bool CameraManager::FreeCamActive() const { return mFreeCam && mFreeCam->Active(); }
