/*
 * A debug bench that plays one clip, or two joined by a transition, on a character's driver, edits
 * the first clip's timing and draws aids for judging the result. Properties arrive through
 * PropSync; a change of driver or clips ends in Sync, which drops clips that do not belong to the
 * driver's set, redraws the graph and resets playback. Poll then advances the time and calls
 * PlayNew whenever the sequence has to start over. The timing edits go through a BeatEditor made
 * on demand, and SyncBeatTrack brings the timeline back in line after each. The static end-of-draw
 * callback reaches the bench through sDebugTest.
 */
#include "char/CharacterTest.h"
#ifdef ORV_DEBUG
#include "char/CharClip.h"
#include "char/CharClipDriver.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/CharDriverDisplay.h"
#include "char/CharServoBone.h"
#include "char/CharUtl.h"
#include "char/CharWalk.h"
#include "char/Character.h"
#include "char/ClipDistMap.h"
#include "char/ClipGraphGenerator.h"
#include "char/Waypoint.h"
#include "math/Geo.h"
#include "obj/Data.h"
#include "obj/DirLoader.h"
#include "obj/DirLoaderPath.h"
#include "obj/LoadMgr.h"
#include "obj/Loader.h"
#include "obj/ObjDirItr.h"
#include "obj/ObjectDir.h"
#include "obj/PropSyncRefs.h"
#include "os/Debug.h"
#include "render/Graph.h"
#include "render/Cam.h"
#include "render/Rnd.h"
#include "render/Utl.h"
#include "utl/FilePath.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>
#include <cstring>

CharacterTest *CharacterTest::sDebugTest = nullptr;
bool CharacterTest::sEnablePose = true;
int CharacterTest::sClicks = 0;

namespace {

Orv::Object *gClick = nullptr;
// Set before the first attempt to load, so a missing sound is reported once and not looked for
// again on each poll.
bool gClickLooked = false;

bool PlaysClip(CharClipDriver *e, CharClip *c) { return e && e->mClip == c; }

// The frame a walk starts the stop clip at, rounded, as the walker finds it. False for a clip
// without root motion, or one too short to stop in: the walker's search fails on those, and a
// drawing must not stop the program.
bool StopStartFrame(CharClip *clip, long &frame) {
    ClipPredict p(clip, Vector3(0, 0, 0), 0);
    if (!p.Valid()) return false;
    float h = clip->BlendWidth() * 0.5f, f = 0;
    if (!DebugTry([&] { f = CharWalk::FindStartFrame(p, h); })) return false;
    // The search result is moved back by half the blend and rounded: a blend width of 4 and a
    // result of 12.6 give 10.6, so frame 11.
    frame = std::lround(f - h);
    return true;
}

} // namespace

// Anchor and cursor begin on the first whole frame of the clip, 3 for a clip that starts at 2.3.
// The start, end and rate are kept as they are now, for Restore.
BeatEditor::BeatEditor(CharClip *clip)
    : mClip(clip), mAnchor(std::ceil(clip->StartFrame())), mCurrent(mAnchor), mModified(false),
      mStart(clip->StartFrame()), mEnd(clip->EndFrame()), mFps(clip->FramesPerSec()), mSaved(0) {}

// The place is kept as a fraction of the clip, so it survives a change of the clip's bounds. At
// frame 15 of a clip from 10 to 30 it is 0.25; if the clip then runs from 12 to 32, RestoreFrame
// gives 17. Call this before the bounds change and RestoreFrame after.
void BeatEditor::SaveFrame(CharDriver *driver) {
    CharClipDriver *e = driver ? driver->FirstPlaying() : nullptr;
    float len = mClip->EndFrame() - mClip->StartFrame();
    if (e && len != 0) mSaved = (e->mFrame - mClip->StartFrame()) / len;
}

void BeatEditor::RestoreFrame(CharDriver *driver) {
    CharClipDriver *e = driver ? driver->FirstPlaying() : nullptr;
    if (e) e->mFrame = mClip->StartFrame() + mSaved * (mClip->EndFrame() - mClip->StartFrame());
}

CharacterTest::CharacterTest(Character *c)
    : mChar(c), mDriver(c), mClip1(c), mClip2(c), mClip2RealTime(false), mTeleportTo(c), mWalkPath(c), mBpm(120),
      mLod(0), mGameTime(true), mDistMapMode("none"), mTransition(0), mCycleTransitions(true), mMetronome(false),
      mCamFollow(false), mForceLod(false), mShowScreenSize(false), mShowShadow(false), mShowSphere(false),
      mShowFootsteps("none"), mShowFootExtents(false), mRate(1.0f), mLastFrame(1e30f), mCounter(0), mBeat(0),
      mBeatEditor(nullptr), mDistMap(nullptr), mStartFrame(0), mEndFrame(100.0f) {}

CharacterTest::~CharacterTest() {
    delete mBeatEditor;
    delete mDistMap;
    // The end-of-draw callback goes through this pointer and would otherwise reach a deleted
    // bench.
    if (sDebugTest == this) sDebugTest = nullptr;
}

CharClipSet *CharacterTest::Clips() { return mDriver ? mDriver->Clips() : nullptr; }

// Runs on one of two clocks. On game time the beat grows with the seconds passed in; otherwise the
// character's frame is the clock, and both the beat step and the seconds are worked out from its
// movement.
void CharacterTest::Poll(float &beat, float &beat2, float &deltaBeat, float &deltaSeconds) {
    if (!TheLoadMgr.EditMode() || !mDriver) return;
    CharWalk *walker = mChar->Walker();
    int walkState = walker ? (int)walker->State() : 0;
    if (walkState == 0 && !mClip1) return;
    if (mGameTime) {
        // At 120 beats a minute, half a second is one beat.
        deltaBeat = deltaSeconds * mBpm / 60;
        mBeat += deltaBeat;
        beat2 = mBeat;
    } else {
        beat = mChar->Frame();
        // A frame that went backwards means the timeline looped or was moved back. PlayNew sets
        // mLastFrame to the start, so the step below counts from there: after a jump from 95 to 3
        // in a clip that starts at 0, it is 3.
        if (beat < mLastFrame) PlayNew();
        deltaBeat = beat - mLastFrame;
        deltaSeconds = mRate != 0 ? deltaBeat / mRate : 0;
        mLastFrame = beat;
    }
    if (!gClickLooked) {
        gClickLooked = true;
        FilePath path(MakeString("%s/run/char/chartest.pexa", FilePath::sRoot.c_str()));
        ObjectDir *scene = DirLoader::LoadObjects(path, nullptr, nullptr);
        gClick = scene ? scene->FindObject("click_hi.cue", false) : nullptr;
        if (!gClick) ORV_FAIL("Could not find %s", "click_hi.cue");
    }
    float b = mGameTime ? beat2 : beat;
    // Clicks when this step crossed into the next whole beat: a step of 0.2 that ends at 4.1 came
    // from 3.9, and 3 + 1 is 4. A step over several beats or one backwards makes no click.
    if (mMetronome && std::floor(b - deltaBeat) + 1 == std::floor(b)) {
        sClicks++;
        if (gClick) {
            static DataArray *sPlay = nullptr;
            if (!sPlay) {
                sPlay = new DataArray(2);
                sPlay->Node(1) = DataNode(Symbol("play"));
            }
            gClick->Handle(sPlay, false);
        }
    }
    CharClipDriver *first = mDriver->First();
    // While the walker is in state 2 PlayNew stays out of it, as it would cut into the walk. The
    // first clip is played again when the character's own driver has run dry; without a first
    // clip, that driver is reset once its clip has passed the end.
    if (walkState == 2) {
        if (mClip1 && mChar->Driver() && mChar->Driver()->Starved()) {
            mChar->Driver()->Play(mClip1, CharClip::kPlayAtLastNode, CharClipDriver::kNoStart, 0);
        } else if (!mClip1 && first && first->mFrame > first->mClip->EndFrame() && mChar->Driver()) {
            mChar->Driver()->Enter();
        }
        return;
    }
    if (walkState == 1) return;
    // With no walk going on, the sequence restarts when nothing plays, when a clip from elsewhere
    // plays first, or when the last clip of the sequence has passed its end. While the first of
    // two clips is playing it is left alone, since the second is already queued behind it.
    if (!first) {
        PlayNew();
    } else if (!mClip2) {
        if (!PlaysClip(first, mClip1) || first->mFrame > mClip1->EndFrame()) PlayNew();
    } else if ((!PlaysClip(first, mClip1) && !PlaysClip(first, mClip2)) ||
               (PlaysClip(first, mClip2) && first->mFrame > mClip2->EndFrame())) {
        PlayNew();
    }
}

void CharacterTest::PlayNew() {
    if (!mClip1 || !mDriver) return;
    mDriver->Play(mClip1, CharClip::kPlayCut, CharClipDriver::kNoStart, 0);
    if (mClip2) {
        const std::vector<CharGraphNode> &nodes = mClip1->FindNodes(mClip2);
        int n = (int)nodes.size();
        int rt = mClip2RealTime ? CharClip::kPlaySeconds : 0;
        if (n > 0) {
            // The number of nodes may differ from the last time, so the counter is brought into
            // range before it is used. With three nodes, successive calls take 0, 1, 2 and then 0
            // again.
            mCounter %= n;
            int use;
            if (mCycleTransitions) {
                use = mCounter++;
            } else {
                // The nodes may have changed since the index was last brought into range.
                use = std::max(0, std::min(mTransition, n - 1));
            }
            const CharGraphNode &node = nodes[use];
            // The second clip enters at the node's beat in that clip. The last argument is the
            // node's place in the first clip counted from that clip's start: a node at 18 in a
            // clip that starts at 10 gives 8.
            mDriver->Play(mClip2, CharClip::kPlayNow | rt, node.nextBeat, node.curBeat - mClip1->StartFrame());
        } else {
            mDriver->Play(mClip2, CharClip::kPlayAtLastNode | rt, CharClipDriver::kNoStart, 0);
        }
    } else if (CharClipDriver *e = mDriver->First()) {
        // Looping on its own, without waiting for the bar.
        e->mPlayFlags &= ~0xF000;
    }
    mLastFrame = mStartFrame;
}

// Has to run after any change of driver or clips, since the graph, the frame range and the rate
// are all derived from them here. It also rewinds the driver, so playback starts over.
void CharacterTest::Sync() {
    mCounter = 0;
    CharClipSet *set = Clips();
    // The first clip is settled before the second, because the second is dropped whenever there is
    // no first one.
    if (!mDriver || (mClip1 && mClip1->GetCharClipSet() != set)) mClip1 = nullptr;
    if (!mClip1 || !mDriver || (mClip2 && mClip2->GetCharClipSet() != set)) mClip2 = nullptr;
    // The servo stops pulling towards a waypoint, so the clips play from where the character
    // stands.
    if (CharServoBone *servo = mChar->BoneServo()) servo->SetRegulate(nullptr);
    if (mDriver) {
        if (TheRnd) TheRnd->RegisterEndDraw(DebugDraw);
        sDebugTest = this;
    } else {
        // A bench without a driver shows nothing, whichever bench was shown before.
        sDebugTest = nullptr;
    }
    RndGraph *graph = RndGraph::Get(this);
    graph->Reset();
    if (mShowFootsteps != Symbol("none")) {
        bool fromEnd = mShowFootsteps == Symbol("from_end");
        DrawClipFeet(mClip1, graph, 1.0f, fromEnd);
        DrawClipFeet(mClip2, graph, 0.8f, fromEnd);
    }
    if (!mClip2) mTransition = 0;
    // The map holds distances between two particular clips, so it is built anew once either
    // differs.
    if (mDistMap && (mDistMap->ClipA() != mClip1 || mDistMap->ClipB() != mClip2)) SetDistMap(mDistMapMode);
    if (mClip1) {
        mStartFrame = mClip1->StartFrame();
        mEndFrame = mClip1->EndFrame();
        mRate = mClip1->FramesPerSec();
        if (mShowFootExtents) ShowExtents(graph);
        if (mClip2) {
            // Without any node the last index is -1, which the first test copies into mTransition
            // and the second turns into 0; the two must stay in this order.
            int last = (int)mClip1->FindNodes(mClip2).size() - 1;
            if (mTransition >= 0 && mTransition > last) mTransition = last;
            if (mTransition < 0) mTransition = 0;
            if (mClip2->FramesPerSec() < mRate) mRate = mClip2->FramesPerSec();
            // The timeline covers the clips end to end: a first clip ending at 40 and a second of
            // 20 frames give 60. The rate above is the slower of the two.
            mEndFrame += mClip2->LengthFrames();
        }
    }
    if (mDriver) {
        mDriver->Enter();
        if (Character *c = dynamic_cast<Character *>(mDriver->Dir())) c->SetFrame(mStartFrame, 1);
    }
    mCounter = 0;
    // A value above any real frame makes the next poll on the character's frame see a step
    // backwards and call PlayNew.
    mLastFrame = 1e30f;
}

void CharacterTest::SetClip1(CharClip *clip) {
    CharClip *old = mClip1;
    mClip1 = clip;
    Sync();
    // Tested after Sync, which may have dropped the clip. Setting the same clip again keeps a
    // tempo entered by hand; a new clip at 2 frames a second gives 120.
    if (mClip1 && mClip1 != old) mBpm = mClip1->FramesPerSec() * 60;
}

// Reads the range and rate back from the edited clip and moves the character's frame to the one
// playing. Setting mLastFrame to the same frame keeps Poll from taking the edit for a step
// backwards and restarting the clip.
void CharacterTest::SyncBeatTrack() {
    if (!mClip1 || !mDriver) return;
    CharClipDriver *e = mDriver->FirstPlaying();
    if (!e) return;
    mStartFrame = mClip1->StartFrame();
    mEndFrame = mClip1->EndFrame();
    mRate = mClip1->FramesPerSec();
    mChar->SetFrame(e->mFrame, 1);
    mLastFrame = e->mFrame;
}

// Returns the editor of the present first clip, making it if needed, or null without a clip or a
// driver. An editor left from another clip is deleted, and the timing it had kept goes with it.
// Making one also starts the clip wrapping, so edits can be watched.
BeatEditor *CharacterTest::GetBeatEditor() {
    if (mBeatEditor && mBeatEditor->mClip != mClip1) {
        delete mBeatEditor;
        mBeatEditor = nullptr;
    }
    if (!mBeatEditor && mClip1 && mDriver) {
        mBeatEditor = new BeatEditor(mClip1);
        mDriver->Play(mClip1, CharClip::kPlayWrap | CharClip::kPlayCut, CharClipDriver::kNoStart, 0);
    }
    return mBeatEditor;
}

void CharacterTest::SendToEditor(const char *message) {
    Orv::Object *pexa = ObjectDir::sMainDir ? ObjectDir::sMainDir->FindObject("pexa", false) : nullptr;
    if (!pexa) return;
    DataArray *msg = new DataArray(3);
    msg->Node(1) = DataNode(Symbol(message));
    msg->Node(2) = DataNode((Orv::Object *)mChar);
    pexa->Handle(msg, true);
    msg->Release();
}

void CharacterTest::SetEditBeat(bool on) {
    if (on && !mBeatEditor) {
        GetBeatEditor();
        // Editing works on frames, so the character's frame takes over as the clock.
        mGameTime = false;
        Recenter();
        SendToEditor("set_anim");
    } else if (!on && mBeatEditor) {
        // The clip keeps its edited timing. Restore works from values held in this object, so an
        // editor made later takes the edited timing as its starting point.
        delete mBeatEditor;
        mBeatEditor = nullptr;
    }
}

void CharacterTest::SaveCharClipset() {
    if (!GetBeatEditor()) TheDebug.Notify("No CharClipSet to save!");
}

void CharacterTest::SetDistMap(Symbol mode) {
    mDistMapMode = mode;
    delete mDistMap;
    // Cleared at once because the returns below leave without a map, and the destructor deletes
    // whatever is held here.
    mDistMap = nullptr;
    if (mode == Symbol("none")) return;
    if (TheRnd) TheRnd->RegisterEndDraw(DebugDraw);
    sDebugTest = this;
    CharClipSet *set = Clips();
    if (!mDriver || !mClip1 || !mClip2 || !set) return;
    // Raw measures the two clips directly; any other mode has the generator for the whole set
    // build the map for this pair.
    if (mode == Symbol("raw")) {
        mDistMap = new ClipDistMap(mClip1, mClip2, 0.1f, 0, 0, nullptr);
        mDistMap->FindDists(3, mClip2->BlendWidth() / 4, 0, nullptr);
    } else {
        ClipGraphGenerator gen(set);
        mDistMap = gen.GeneratePair(mClip1, mClip2, nullptr, nullptr);
    }
}

void CharacterTest::Walk() {
    CharWalk *walker = mChar->Walker();
    // No walker, nothing to start.
    if (!walker || mWalkPath.empty()) return;
    std::vector<Waypoint *> path;
    for (Waypoint *w : mWalkPath) path.push_back(w);
    walker->Start(path, 3, 0, 0, 0);
}

void CharacterTest::TeleportTo(Waypoint *w) {
    if (!w) return;
    mTeleportTo = w;
    mChar->Teleport(w);
}

void CharacterTest::Recenter() {
    Transform t;
    t.Reset();
    mChar->SetLocalXfm(t);
    mChar->SetDirty();
    // Otherwise the servo would go on drawing the character towards its last waypoint, away from
    // the origin.
    if (CharServoBone *servo = mChar->BoneServo()) servo->SetRegulate(nullptr);
}

void CharacterTest::SetMoveSelf(bool on) {
    if (CharServoBone *servo = mChar->BoneServo()) servo->SetMoveSelf(on);
}

bool CharacterTest::MovingSelf() {
    CharServoBone *servo = mChar->BoneServo();
    return servo && servo->MoveSelf();
}

void CharacterTest::ReloadClips() {
    CharClipSet *set = Clips();
    const char *file = set ? set->LoaderFile() : nullptr;
    if (!mDriver || !set || !file || !*file) return;
    // The names are copied now, because the clips may go away with their set once the driver lets
    // go of it.
    String name1 = mClip1 ? mClip1->Name() : "", name2 = mClip2 ? mClip2->Name() : "";
    FilePath path(file);
    mDriver->Enter();
    mDriver->SetClips(nullptr);
    // A set someone else still holds is shared, not read again; the handle says when a loader
    // of the path has not finished ("Can't share unloaded dir").
    ::Loader *pending = TheLoadMgr.GetLoader(path, false);
    // Asked before the load, since the answer decides further down whether a failure still needs
    // its own message.
    bool unshareable = pending && !pending->IsLoaded();
    ObjDirPtr<ObjectDir> loaded;
    {
        // The set's own file was trusted when it first loaded: read it again from there.
        SceneRootScope trusted(path.c_str());
        loaded.LoadFile(path, false);
    }
    CharClipSet *fresh = dynamic_cast<CharClipSet *>((ObjectDir *)loaded);
    if (!fresh && !unshareable) TheDebug.Notify(MakeString("Couldn't load %s", path.c_str()));
    // The driver's hold keeps the set; anything else loaded goes with the handle.
    mDriver->SetClips(fresh);
    // With no set there is nothing to find the clips in: both go.
    mClip1 = fresh ? fresh->Find<CharClip>(name1.c_str(), false) : nullptr;
    mClip2 = fresh ? fresh->Find<CharClip>(name2.c_str(), false) : nullptr;
    Sync();
}

// Adds the usual parts a character lacks. Each is looked for first, so a second run makes no
// duplicates.
void CharacterTest::AddDefaults() {
    if (!mChar->Driver()) {
        Orv::Object *d = Orv::Object::NewObject(Symbol("CharDriver"));
        if (d) d->SetName("main.drv", mChar);
    }
    if (!mChar->BoneServo()) {
        if (!mChar->FindObject("bone.servo", false)) {
            Orv::Object *s = Orv::Object::NewObject(Symbol("CharServoBone"));
            if (s) s->SetName("bone.servo", mChar);
        }
        // The lookup is by type as well as name, so some other kind of object that already has the
        // name ends in the failure message.
        CharServoBone *servo = mChar->Find<CharServoBone>("bone.servo", false);
        if (!servo) ORV_FAIL("Could not find %s", "bone.servo");
        if (servo && mChar->Driver()) mChar->Driver()->SetBones(servo);
    }
    struct Twist {
        const char *name, *cls;
        const char *bones[3];
        const char *props[3];
        float offset;
    } twists[] = {
        {"foreTwist_L.ik", "CharForeTwist", {"bone_L-hand", "bone_L-foreTwist2", nullptr}, {"hand", "twist2", nullptr}, 90},
        {"foreTwist_R.ik", "CharForeTwist", {"bone_R-hand", "bone_R-foreTwist2", nullptr}, {"hand", "twist2", nullptr}, -90},
        {"upperTwist_L.ik", "CharUpperTwist", {"bone_L-upperTwist1", "bone_L-upperTwist2", "bone_L-upperArm"},
         {"twist1", "twist2", "upper_arm"}, 0},
        {"upperTwist_R.ik", "CharUpperTwist", {"bone_R-upperTwist1", "bone_R-upperTwist2", "bone_R-upperArm"},
         {"twist1", "twist2", "upper_arm"}, 0},
    };
    // A twist is made when all its bones are found, so a rig without twist bones gets none that is
    // half connected. It is named into the character's directory first and then given its bones,
    // each under the property in the same column of the table.
    for (const Twist &t : twists) {
        if (mChar->FindObject(t.name, false)) continue;
        RndTransformable *bones[3] = {};
        bool all = true;
        for (int k = 0; k < 3 && t.bones[k]; k++) {
            bones[k] = CharUtlFindBone(t.bones[k], mChar);
            if (!bones[k]) all = false;
        }
        if (!all) continue;
        Orv::Object *o = Orv::Object::NewObject(Symbol(t.cls));
        if (!o) continue;
        o->SetName(t.name, mChar);
        for (int k = 0; k < 3 && t.bones[k]; k++) o->SetProperty(Symbol(t.props[k]), DataNode((Orv::Object *)bones[k]));
        if (t.offset != 0) o->SetProperty(Symbol("offset"), DataNode(t.offset));
    }
}

// Draws the clip's footsteps into the graph and returns how many there are, or 0 when the set
// lacks either toe bone. The two feet get green and red, and the brightness tells one clip from
// another.
int DrawClipFeet(CharClip *clip, RndGraph *graph, float brightness, bool fromEnd) {
    if (!clip || !graph || !clip->GetCharClipSet()) return 0;
    const char *bones[] = {"bone_R-toe", "bone_L-toe", nullptr};
    ClipBonePredict p(bones, clip->GetCharClipSet());
    if (!p.Bone(0) || !p.Bone(1)) return 0;
    if (fromEnd) {
        // Predicting to the end and taking the inverse of the facing there as the base moves the
        // whole track, so that the clip ends at the origin instead of starting there.
        p.Predict(clip, clip->EndFrame());
        Transform inv;
        Invert(p.mFacingXfm, inv);
        p.mBaseXfm = inv;
    }
    std::vector<Transform> steps;
    int first = CharUtlFootsteps(p, clip, steps);
    Orv::Color colours[2] = {Orv::Color(0, brightness, 0, 1), Orv::Color(brightness, 0, 0, 1)};
    // The colour goes by the step's number and by what the first step was: if first is not 0, step
    // 0 is green and step 1 red; if it is 0, they are the other way round.
    for (size_t k = 0; k < steps.size(); k++) graph->AddFoot(steps[k], colours[(k + (first ? 0 : 1)) % 2]);
    if (strstr(clip->Name(), "stop")) {
        // Where a walk would begin the stop: the step on that beat, and the origin it ends at.
        long at = 0;
        if (StopStartFrame(clip, at)) {
            // Steps are counted one to a beat from the first whole frame. In a clip that starts at
            // 3.2, step 0 is on beat 4 and step 2 on beat 6, which gets the mark if the stop would
            // begin at 6.
            long beat = std::lround(std::ceil(clip->StartFrame()));
            for (size_t k = 0; k < steps.size(); k++) {
                if (beat + (long)k == at) graph->AddString3D("B", steps[k].v, Orv::Color(1, 1, 1, 1));
            }
        }
        graph->AddString3D("B", Vector3(0, 0, 0), Orv::Color(1, 1, 1, 1));
        graph->AddSphere(Vector3(0, 0, 0), 1, Orv::Color(1, 1, 1, 1), 8);
    }
    return (int)steps.size();
}

// Draws the ground the feet cover in the first clip as a box at each waypoint, to show whether the
// clip fits there.
void CharacterTest::ShowExtents(RndGraph *graph) {
    if (!mClip1 || !graph) return;
    bool moving = MovingSelf();
    Box box(Vector3(0, 0, 0), Vector3(0, 0, 0));
    float far = 0;
    CharUtlFootExtent(mClip1, box, far, 0.5f, moving);
    for (Waypoint *w : Waypoint::All()) {
        Box b = box;
        if (moving) {
            // A character moving itself may stand anywhere within the waypoint's radii.
            float rx = w->Radius(), ry = w->YRadius() != 0 ? w->YRadius() : w->Radius();
            // A y radius of 0 means the plain radius counts both ways: with a radius of 12, a box
            // edge at -5 moves out to -17.
            b.min.x -= rx;
            b.max.x += rx;
            b.min.y -= ry;
            b.max.y += ry;
        }
        graph->AddBox(w->WorldXfm(), b, Orv::Color(1, 1, 1, 1));
    }
}

DataNode CharacterTest::OnTestClips() {
    std::vector<CharClip *> clips;
    if (CharClipSet *set = Clips()) {
        for (ObjDirItr<CharClip> c(set, true); c; ++c) clips.push_back(c);
    }
    std::stable_sort(clips.begin(), clips.end(),
                     [](CharClip *a, CharClip *b) { return strcmp(a->Name(), b->Name()) < 0; });
    DataArray *a = new DataArray((int)clips.size() + 1);
    // The list begins with a null entry, so that no clip can be chosen as well.
    a->Node(0) = DataNode((Orv::Object *)nullptr);
    for (size_t i = 0; i < clips.size(); i++) a->Node((int)i + 1) = DataNode((Orv::Object *)clips[i]);
    DataNode r(a, kDataArray);
    // The node holds its own reference to the array, so the one from creating it is given up here.
    a->Release();
    return r;
}

DataNode CharacterTest::Handle(DataArray *msg, bool warn) {
    Symbol m = msg->Sym(1);
    if (m == Symbol("test_clips")) return OnTestClips();
    if (m == Symbol("add_defaults")) {
        AddDefaults();
        return DataNode(0);
    }
    if (m == Symbol("test_walk")) {
        Walk();
        return DataNode(0);
    }
    if (warn) TheDebug.Notify(MakeString("Unhandled msg: %s", m.Str()));
    return DataNode(kDataUnhandled, 0);
}

void CharacterTest::Move(int n) {
    BeatEditor *e = GetBeatEditor();
    if (!e) return;
    e->mCurrent += n;
    if (e->mCurrent > e->mClip->EndFrame()) {
        e->mCurrent = e->mClip->StartFrame();
    } else if (e->mCurrent < e->mClip->StartFrame()) {
        e->mCurrent = e->mClip->EndFrame() - 1;
    }
    e->mCurrent = std::ceil(e->mCurrent);
}

void CharacterTest::Shift(float d) {
    BeatEditor *e = GetBeatEditor();
    if (!e) return;
    e->SaveFrame(mDriver);
    e->mModified = true;
    e->mClip->SetStart(e->mClip->StartFrame() - d);
    e->mClip->SetEnd(e->mClip->EndFrame() - d);
    e->RestoreFrame(mDriver);
    SyncBeatTrack();
}

// Scales the clip about the anchor so that what lay k past the cursor comes to lie under it; n
// counts in 64ths of a frame. With the anchor at 0, the cursor at 8 and n = 64, the factor is 8/9
// and a clip from 0 to 18 becomes 0 to 16.
void CharacterTest::Stretch(int n) {
    BeatEditor *e = GetBeatEditor();
    if (!e) return;
    float k = n * 0.015625f;
    float denom = e->mCurrent + k - e->mAnchor;
    // At the anchor (or stretched onto it) there is no length to scale: the clip only moves.
    if (e->mCurrent == e->mAnchor || denom == 0) {
        Shift(k);
        return;
    }
    e->SaveFrame(mDriver);
    e->mModified = true;
    CharClip *c = e->mClip;
    float start = c->StartFrame(), end = c->EndFrame();
    float len = end - start;
    float len2 = len * (e->mCurrent - e->mAnchor) / denom;
    if (len != 0) {
        float s = e->mAnchor + (start - e->mAnchor) * len2 / len;
        c->SetStart(s);
        c->SetEnd(s + len2);
        // The rate shrinks or grows with the length, so the clip takes as many seconds as before:
        // 18 frames at 30 and 16 at about 26.7 both last 0.6.
        c->SetFramesPerSec(c->FramesPerSec() * len2 / len);
    }
    e->RestoreFrame(mDriver);
    SyncBeatTrack();
}

// Goes back to the timing the clip had when its editor was made, so several edits are undone at
// once.
void CharacterTest::Restore() {
    BeatEditor *e = GetBeatEditor();
    if (!e) return;
    e->SaveFrame(mDriver);
    e->mClip->SetStart(e->mStart);
    e->mClip->SetEnd(e->mEnd);
    e->mClip->SetFramesPerSec(e->mFps);
    e->mModified = false;
    e->RestoreFrame(mDriver);
    SyncBeatTrack();
}

// Answers for the bench's own properties. False means the name is not one of them, and a caller
// can look elsewhere; a size query on a plain value returns true and changes nothing.
bool CharacterTest::PropSync(DataNode &val, DataArray *path, int i, PropOp op) {
    if (i >= path->Size()) return false;
    Symbol name = path->Sym(i);
    bool get = op == kPropGet, act = op != kPropGet && op != kPropSize;
    struct Flag {
        const char *name;
        bool *flag;
    } flags[] = {{"force_lod", &mForceLod},         {"show_screen_size", &mShowScreenSize},
                 {"show_shadow", &mShowShadow},     {"show_bounding_sphere", &mShowSphere},
                 {"cam_follow", &mCamFollow},       {"metronome", &mMetronome},
                 {"clip2_realtime", &mClip2RealTime}};
    // These switches are read where they are used, so setting one needs no Sync.
    for (const Flag &f : flags) {
        if (name != Symbol(f.name)) continue;
        if (get) val = DataNode(*f.flag ? 1 : 0);
        else if (act) *f.flag = val.Int() != 0;
        return true;
    }
    if (name == Symbol("lod")) {
        if (get) val = DataNode(mLod);
        else if (act) mLod = val.Int();
        return true;
    }
    if (name == Symbol("game_time")) {
        if (get) val = DataNode(mGameTime ? 1 : 0);
        else if (act) SetGameTime(val.Int() != 0);
        return true;
    }
    if (name == Symbol("bpm")) {
        if (get) val = DataNode(mBpm);
        else if (act) mBpm = val.Float();
        return true;
    }
    if (name == Symbol("driver")) {
        if (get) val = DataNode((Orv::Object *)mDriver.Ptr());
        else if (act) {
            // An object of another type becomes null here, and Sync then drops both clips and
            // stops this bench's display.
            mDriver = dynamic_cast<CharDriver *>(val.GetObj());
            Sync();
        }
        return true;
    }
    if (name == Symbol("clips")) {
        if (get) val = DataNode((Orv::Object *)Clips());
        return true;
    }
    if (name == Symbol("clip1")) {
        if (get) val = DataNode((Orv::Object *)mClip1.Ptr());
        else if (act) SetClip1(dynamic_cast<CharClip *>(val.GetObj()));
        return true;
    }
    if (name == Symbol("clip2")) {
        if (get) val = DataNode((Orv::Object *)mClip2.Ptr());
        else if (act) {
            mClip2 = dynamic_cast<CharClip *>(val.GetObj());
            Sync();
        }
        return true;
    }
    if (name == Symbol("transition") || name == Symbol("cycle_transition")) {
        bool isIndex = name == Symbol("transition");
        if (get) val = isIndex ? DataNode(mTransition) : DataNode(mCycleTransitions ? 1 : 0);
        else if (act) {
            if (isIndex) mTransition = val.Int();
            else mCycleTransitions = val.Int() != 0;
            // Sync brings a new index into the range of the nodes there are and starts the cycle
            // from the first.
            Sync();
        }
        return true;
    }
    if (name == Symbol("move_self")) {
        if (get) val = DataNode(MovingSelf() ? 1 : 0);
        else if (act) SetMoveSelf(val.Int() != 0);
        return true;
    }
    if (name == Symbol("teleport_to")) {
        if (get) val = DataNode((Orv::Object *)mTeleportTo.Ptr());
        else if (act) TeleportTo(dynamic_cast<Waypoint *>(val.GetObj()));
        return true;
    }
    // The list handles the rest of the path itself, so that single waypoints can be reached by
    // index.
    if (name == Symbol("walk_path")) return ::PropSync(mWalkPath, val, path, i + 1, op);
    if (name == Symbol("dist_map")) {
        if (get) val = DataNode(mDistMapMode);
        else if (act) SetDistMap(val.Sym());
        return true;
    }
    if (name == Symbol("edit_beat_track")) {
        if (get) val = DataNode(mBeatEditor ? 1 : 0);
        else if (act) SetEditBeat(val.Int() != 0);
        return true;
    }
    if (name == Symbol("show_footsteps") || name == Symbol("show_footextents")) {
        bool steps = name == Symbol("show_footsteps");
        if (get) val = steps ? DataNode(mShowFootsteps) : DataNode(mShowFootExtents ? 1 : 0);
        else if (act) {
            if (steps) mShowFootsteps = val.Sym();
            else mShowFootExtents = val.Int() != 0;
            Sync();
        }
        return true;
    }
    // Actions: read as 0, act when set.
    static const char *const kActions[] = {"recenter", "move",  "shift", "set_anchor",   "stretch",
                                           "restore",  "save",  "reload_clips", "restore_pose"};
    // The chain below ends in a plain else that stands for restore_pose, so a new name in this
    // list needs its own branch before it.
    for (const char *a : kActions) {
        if (name != Symbol(a)) continue;
        if (get) {
            val = DataNode(0);
            return true;
        }
        if (!act) return true;
        if (name == Symbol("recenter")) Recenter();
        else if (name == Symbol("move")) Move(val.Int());
        else if (name == Symbol("shift")) Shift(val.Float());
        else if (name == Symbol("set_anchor")) {
            if (BeatEditor *e = GetBeatEditor()) e->mAnchor = e->mCurrent;
        } else if (name == Symbol("stretch")) Stretch(val.Int());
        else if (name == Symbol("restore")) Restore();
        else if (name == Symbol("save")) SaveCharClipset();
        else if (name == Symbol("reload_clips")) ReloadClips();
        else SetLoadPose();
        return true;
    }
    return false;
}

// Keeps the local transforms of the bones and of the character itself. A pose already held is not
// replaced, so later calls cannot overwrite it with an animated one.
void CharacterTest::GrabLoadPose() {
    if (!sEnablePose || !TheLoadMgr.EditMode() || !mLoadPose.empty()) return;
    for (ObjDirItr<RndTransformable> t(mChar, true); t; ++t) {
        if (strncmp(t->Name(), "bone_", 5) != 0) continue;
        mLoadPose.emplace_back(mChar);
        mLoadPose.back().mBone = t;
        mLoadPose.back().mXfm = t->LocalXfm();
    }
    mLoadPose.emplace_back(mChar);
    mLoadPose.back().mBone = mChar;
    mLoadPose.back().mXfm = mChar->LocalXfm();
}

void CharacterTest::SetLoadPose() {
    if (!sEnablePose || !TheLoadMgr.EditMode()) return;
    for (BoneXfm &b : mLoadPose) {
        // An entry that has no bone is passed over.
        if (!b.mBone) continue;
        b.mBone->SetLocalXfm(b.mXfm);
        b.mBone->SetDirty();
    }
}

void CharacterTest::Draw() {
    RndTransformable *anchor = CharUtlFindBone("bone_head", mChar);
    // Without a head bone, the light and the text go by the character's own position.
    if (!anchor) anchor = mChar;
    bool edit = TheLoadMgr.EditMode();
    if (edit && mCamFollow) SendToEditor("zoom_extents");
    if (edit && mShowShadow) {
        // A light up and to the side, looking at the head, onto the floor under the character.
        Transform light;
        light.v.Set(24, 24, 96);
        Vector3 to = anchor->WorldXfm().v - light.v;
        // With the anchor exactly at the light there is no direction to normalize, and no shadow
        // is drawn.
        if (Length(to) > 0) {
            Normalize(to, light.m.y);
            Cross(light.m.y, Vector3(0, 0, 1), light.m.x);
            // Straight down has no side of its own: any will do.
            if (Length(light.m.x) > 0) Normalize(light.m.x, light.m.x);
            else light.m.x.Set(1, 0, 0);
            Cross(light.m.x, light.m.y, light.m.z);
            mChar->DrawShadow(light, Plane(mChar->WorldXfm().v, Vector3(0, 0, 1)));
        }
    }
    if (mShowScreenSize) {
        UtilDrawString(MakeString("lod %d %.3f", mChar->CurLod(), mChar->ComputeScreenSize(RndCam::sCurrent)),
                       anchor->WorldXfm().v, Orv::Color(1, 1, 1, 1));
    }
    if (mShowSphere) {
        Sphere w;
        if (mChar->MakeWorldSphere(w, false)) UtilDrawSphere(w.center, w.radius, Orv::Color(0, 1, 0, 1), 8);
    }
}

// Draws the screen display from height y down and returns the height that follows, so displays can
// be stacked. In the beat editor the cursor is cyan and the anchor red.
int CharacterTest::Draw(int y) {
    if (mDriver) {
        CharDriverDisplay d;
        y = (int)d.Draw(mDriver, (float)y);
        if (mBeatEditor && mDriver->First()) {
            d.DrawTri(0, mBeatEditor->mCurrent, Orv::Color(0, 1, 1, 1));
            d.DrawBeat(0, mBeatEditor->mCurrent, Orv::Color(0, 1, 1, 1));
            d.DrawTri(0, mBeatEditor->mAnchor, Orv::Color(1, 0.2f, 0.2f, 1));
            d.DrawBeat(0, mBeatEditor->mAnchor, Orv::Color(1, 0.2f, 0.2f, 1));
        }
    }
    if (mDistMap) mDistMap->Draw(40, 40, mDriver);
    return y;
}

// Passes y through unchanged when no bench is shown, so the displays after it keep their place.
int CharacterTest::DebugDraw(int y) { return sDebugTest ? sDebugTest->Draw(y) : y; }
#endif
