/*
 * Plays a guitarist through a song: cues choose a clip group as the current mode, beat-timed tasks
 * handle walks, solos, star power and stage interactions, and an outcome clip closes the show.
 * Enter resets the state, reads the type's tables, subscribes to the parser and lays out the
 * song's tasks. From then on cues reach Handle, which mostly just changes mMainGroup, and Poll
 * refills the clip driver from that group when it runs dry. SetGameOver hands Poll over to
 * GameOverPoll, so the song's tasks are no longer polled. A null mMainGroup halts Poll altogether.
 */
#include "game/flow/GuitarCharacter.h"
#include "beatmatch/DataEventList.h"
#include "beatmatch/MidiParser.h"
#include "char/CharActive.h"
#include "char/CharClip.h"
#include "char/CharClipDriver.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSet.h"
#include "char/CharDriver.h"
#include "char/CharServoBone.h"
#include "char/CharUtl.h"
#include "char/CharWalk.h"
#include "char/Waypoint.h"
#include "game/flow/GameConfig.h"
#include "game/flow/GamePanel.h"
#include "game/flow/GuitarTasks.h"
#include "game/flow/KTUtl.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/Player.h"
#include "game/play/SongDBInterface.h"
#include "math/Geo.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Graph.h"
#include "render/Overlay.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Rand.h"
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Stands for "not scheduled" in beats, seconds and delays alike. It is finite, so sums and
// differences with it stay ordinary numbers and a plain < kNever tells whether something is due at
// some time.
const float kNever = 1e30f;
const float kBlend = 1e30f;

// A cue may carry its name bare or as the head of an array: solo_on and (solo_on 3) both give
// solo_on. Other values give an empty symbol, which matches no cue name.
Symbol EventSym(const DataNode &v) {
    if (v.Type() == kDataSymbol) return v.Sym();
    if (v.Type() == kDataArray && v.Array()->Size() > 0 && v.Array()->Node(0).Type() == kDataSymbol) {
        return v.Array()->Sym(0);
    }
    return Symbol();
}

// The type's array `key`, or null with a notice.
DataArray *TypeArray(Orv::Object *o, const char *key) {
    // An object without a type gets the same notice and null as one that lacks the key; ReadTables
    // then keeps its defaults.
    DataArray *def = o->TypeDef();
    DataArray *a = def ? def->FindArray(key, false) : nullptr;
    if (!a) ORV_NOTIFY("%s: no %s in its type", PathName(o), key);
    return a;
}

} // namespace

GuitarCharacter::GuitarCharacter()
    : mPlayerNum(0), mMainGroup(this), mWinIdleState(0), mPlayerActive(true), mHandsEnabled(true),
      mTempoFactor(1), mNormalWalkLength(0), mWalkClockBase(0), mWalksEnabled(false), mBadGroup(this),
      mGameOver(false), mWon(true), mWinLoseStart(kNever), mFrozenGuitar(this), mWinIdleClip(nullptr),
      mWinIdleGroup(this), mDebugShown(false), mStatus(nullptr), mHistory(nullptr), mOutroReported(false),
      mRand(RandSeed(0)) {
    // A walk range of -1 marks a level without timed walks; SetWalkDelay turns it into a delay of
    // kNever.
    for (int i = 0; i < 5; i++) {
        mInteractProbs[i] = 0;
        mWalkMin[i] = mWalkMax[i] = -1;
        mDelay[i] = kNever;
    }
    mFrozenXfm.Reset();
}

GuitarCharacter::~GuitarCharacter() {
#ifdef ORV_DEBUG
    // The debug graph draws with the camera this character's debug view gave it.
    RndGraph::SetCamera(nullptr);
#endif
    // The tasks were made with a pointer to this character, so they go while its members still
    // exist.
    mTasks.Clear();
    mActives.clear();
}

// ---- lookups ----

CharClipGroup *GuitarCharacter::Group(const char *name, bool fail) const {
    // Looks in the clip set the driver holds now. A missing driver or set ends like a missing
    // name: null, reported through ORV_FAIL when fail is set.
    CharClipSet *set = mDriver ? mDriver->Clips() : nullptr;
    CharClipGroup *g = set ? set->Find<CharClipGroup>(name, false) : nullptr;
    if (!g && fail) ORV_FAIL("Could not find %s", name);
    return g;
}

MidiParser *GuitarCharacter::Parser() const {
    // The property may hold the parser itself or its name, which is looked up in the main
    // directory. Null means no parser was found, and callers then go on as for a song without
    // cues.
    DataNode *n = const_cast<GuitarCharacter *>(this)->Property(Symbol("parser"), false);
    if (!n) return nullptr;
    if (n->Type() == kDataObject) return dynamic_cast<MidiParser *>(n->GetObj());
    if (n->Type() == kDataSymbol && ObjectDir::sMainDir) {
        return ObjectDir::sMainDir->Find<MidiParser>(n->Sym().Str(), false);
    }
    return nullptr;
}

Player *GuitarCharacter::GetPlayer() const {
    // Configurations exist for players 0 and 1; any other number has no player here.
    if (!TheGameConfig || mPlayerNum < 0 || mPlayerNum > 1) return nullptr;
    PlayerConfig *pc = TheGameConfig->GetPlayerConfig(mPlayerNum);
    return pc ? pc->GetPlayer() : nullptr;
}

// The bad group stands in for the mode without replacing mMainGroup, so the mode comes back by
// itself once the player recovers.
CharClipGroup *GuitarCharacter::GetClipGroup() {
    Player *p = GetPlayer();
    if (p && mBadGroup && p->IsDoingBadly()) return mBadGroup;
    return mMainGroup;
}

bool GuitarCharacter::EncoreOutro() const { return TheGame && TheGame->NeedEncoreOutro(); }

bool GuitarCharacter::PlayingStarPower() const { return mDriver && mDriver->EvaluateFlags(kStarPower) > 0; }

bool GuitarCharacter::PlayingFarStarPower() const { return mDriver && mDriver->EvaluateFlags(kFarStarPower) > 0; }

bool GuitarCharacter::Walking() const { return mWalker && mWalker->State() == CharWalk::kWalking; }

int GuitarCharacter::Level() const {
    // With no panel the level is 2, the middle of the five. Out of range gives -1, which callers
    // must test before indexing a table: it means no timed walk and no interaction.
    int level = TheGame ? (int)TheGame->GetExcitement() : 2;
    return level >= 0 && level < 5 ? level : -1;
}

void GuitarCharacter::SetMainGroup(CharClipGroup *g) {
    // Null is allowed and stops Poll at its first line.
    mMainGroup = g;
    if (g) Trace(mTracedMode, MakeString("guitar %s mode %s", Name(), g->Name()));
}

// ---- trace ----

void GuitarCharacter::Trace(std::string &last, const char *line) {
    if (BandTracing(this)) BandTrace(last, line);
}

void GuitarCharacter::TraceTask(const char *what, const char *kind, const CharTaskMgr::Task *t) {
    // A fresh string, so a task line leaves the remembered mode, clip and game-over lines
    // untouched.
    std::string last;
    Trace(last, MakeString("guitar %s task %s %s %g %g", Name(), what, kind, t->mStart, t->mEnd));
}

void GuitarCharacter::TraceState() {
    CharClip *c = mDriver ? mDriver->FirstPlayingClip() : nullptr;
    if (c) Trace(mTracedClip, MakeString("guitar %s clip %s", Name(), c->Name()));
}

// ---- object ----

void GuitarCharacter::AddedObject(Orv::Object *obj) {
    BandCharacter::AddedObject(obj);
    if (CharActive *a = dynamic_cast<CharActive *>(obj)) {
        // An object announced twice is still listed once.
        if (std::find(mActives.begin(), mActives.end(), a) == mActives.end()) mActives.push_back(a);
    }
}

void GuitarCharacter::RemovingObject(Orv::Object *obj) {
    // The list holds plain pointers that Poll follows, so an object must leave it before it goes
    // away.
    if (CharActive *a = dynamic_cast<CharActive *>(obj)) mActives.remove(a);
    BandCharacter::RemovingObject(obj);
}

bool GuitarCharacter::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    if (path->Size() == 1 && path->Node(0).Type() == kDataSymbol && path->Sym(0) == Symbol("player_num")) {
        if (op == kPropGet) {
            val = DataNode(mPlayerNum);
            return true;
        }
        if (op == kPropSet) {
            // Stored unchecked; the places that use it test the range. Enter reads it for the
            // random seed, the skin and the configuration, so a change made later does not redo
            // those.
            mPlayerNum = val.Int();
            return true;
        }
    }
    return BandCharacter::SyncProperty(path, val, op);
}

DataNode GuitarCharacter::Handle(DataArray *msg, bool warn) {
    // Cue names differ from group names: play selects "normal", wail_on "extreme", gtr_solo_on
    // "solo" and band_jump "sync_jump". A verb not matched here goes on to the base class.
    Symbol verb = msg->Sym(1);
    const char *v = verb.Str();
    if (!strcmp(v, "play")) return PlayNewClip("normal"), DataNode(0);
    if (!strcmp(v, "idle")) return PlayNewClip("idle"), DataNode(0);
    if (!strcmp(v, "wail_on")) return PlayNewClip("extreme"), DataNode(0);
    if (!strcmp(v, "wail_off")) return ModeOff("extreme"), DataNode(0);
    if (!strcmp(v, "gtr_solo_on")) return PlayNewClip("solo"), DataNode(0);
    if (!strcmp(v, "gtr_solo_off")) return ModeOff("solo"), DataNode(0);
    if (!strcmp(v, "band_jump")) return SyncMove("sync_jump"), DataNode(0);
    if (!strcmp(v, "sync_wag")) return SyncMove("sync_wag"), DataNode(0);
    if (!strcmp(v, "sync_head_bang")) return SyncMove("sync_head_bang"), DataNode(0);
    if (!strcmp(v, "set_game_over")) return SetGameOver(msg->Str(2)), DataNode(0);
    if (!strcmp(v, "lose_teleport")) return OnLoseTeleport(), DataNode(0);
    if (!strcmp(v, "active_players_changed")) {
        int mask = msg->Int(2);
        // Bit n stands for player n, and an empty mask means everybody is active: 2 leaves player
        // 1 active and player 0 not. The bound of 31 keeps the shift within a positive int.
        mPlayerActive = mask == 0 || (mPlayerNum >= 0 && mPlayerNum < 31 && (mask & (1 << mPlayerNum)));
        return DataNode(0);
    }
    if (!strcmp(v, "actually_walking")) return DataNode(mWalker && mWalker->ActuallyWalking() ? 1 : 0);
    // Far star power is excluded, so this and the next verb cannot both answer 1.
    if (!strcmp(v, "playing_starpower")) return DataNode(PlayingStarPower() && !PlayingFarStarPower() ? 1 : 0);
    if (!strcmp(v, "playing_far_starpower")) return DataNode(PlayingFarStarPower() ? 1 : 0);
    if (!strcmp(v, "outro_complete")) {
        // With no group left Poll returns at once, and the character is no longer animated or
        // moved from here.
        mMainGroup = nullptr;
        return DataNode(0);
    }
    if (!strcmp(v, "player")) return DataNode(GetPlayer());
#ifdef ORV_DEBUG
    if (!strcmp(v, "start_walk")) return TryWalk(64), DataNode(0);
    if (!strcmp(v, "toggle_walks")) {
        mWalksEnabled = !mWalksEnabled;
        return DataNode(mWalksEnabled ? 1 : 0);
    }
    if (!strcmp(v, "teleport_next")) return OnTeleportNext(), DataNode(0);
#endif
    return BandCharacter::Handle(msg, warn);
}

// ---- song ----

void GuitarCharacter::ReadTables() {
    // Defaults go in first, so a missing, short or malformed table leaves those levels without
    // interactions and walks.
    for (int i = 0; i < 5; i++) {
        mInteractProbs[i] = 0;
        mWalkMin[i] = mWalkMax[i] = -1;
    }
    if (DataArray *p = TypeArray(this, "interact_probs")) {
        // Node 0 is the key, so five levels make an array of six nodes.
        if (p->Size() < 6) ORV_NOTIFY("%s: interact_probs has %d levels, not 5", PathName(this), p->Size() - 1);
        for (int i = 0; i < 5 && i + 1 < p->Size(); i++) {
            const DataNode &n = p->Node(i + 1);
            if (n.Type() == kDataInt || n.Type() == kDataFloat) mInteractProbs[i] = n.LiteralFloat();
        }
    }
    if (DataArray *d = TypeArray(this, "walk_delays")) {
        if (d->Size() < 6) ORV_NOTIFY("%s: walk_delays has %d levels, not 5", PathName(this), d->Size() - 1);
        for (int i = 0; i < 5 && i + 1 < d->Size(); i++) {
            const DataNode &n = d->Node(i + 1);
            // A level is a pair of seconds or a plain 0. The 0 passes without a notice and keeps
            // -1, that is, no timed walks at that excitement.
            if (n.Type() == kDataArray && n.Array()->Size() >= 2) {
                float lo = n.Array()->Node(0).LiteralFloat(), hi = n.Array()->Node(1).LiteralFloat();
                if (std::isfinite(lo) && std::isfinite(hi)) {
                    // The pair may come in either order and is held at zero or above: (8 4) gives
                    // 4 to 8, (-3 5) gives 0 to 5.
                    mWalkMin[i] = std::max(0.0f, std::min(lo, hi));
                    mWalkMax[i] = std::max(0.0f, std::max(lo, hi));
                }
            } else if (!(n.Type() == kDataInt && n.Int() == 0)) {
                ORV_NOTIFY("%s: walk_delays level %d is neither (min max) nor 0", PathName(this), i);
            }
        }
    }
}

void GuitarCharacter::Enter() {
    BandCharacter::Enter();
    mWinLoseStart = kNever;
    mWon = true;
    mGameOver = false;
    mFrozenGuitar = nullptr;
    mWinIdleClip = nullptr;
    mWinIdleState = 0;
    mWinIdleGroup = nullptr;
    mOutroReported = false;
    mRand.Seed(RandSeed(mPlayerNum));
    DataNode *cheat = DataVariable(Symbol("cheat_guitar"));
    // A symbol set in cheat_guitar keeps the player's chosen guitar from being put on.
    if (!(cheat && cheat->Type() == kDataSymbol && !cheat->Sym().Null()) && TheGameConfig && mPlayerNum >= 0 &&
        mPlayerNum < 2) {
        PlayerConfig *pc = TheGameConfig->GetPlayerConfig(mPlayerNum);
        if (pc) KTUtl::SetGuitarSkin(this, pc->GetGuitar(), pc->GetGuitarSkin());
    }
    // A venue whose band was not changed to the players' choices still plays for the player:
    // gameplay's hands and star power reach the guitarist through its configuration.
    if (TheGameConfig && mPlayerNum >= 0 && mPlayerNum < 2) {
        PlayerConfig *pc = TheGameConfig->GetPlayerConfig(mPlayerNum);
        // A guitarist already registered is kept.
        if (pc && !pc->GetGuitarist()) pc->SetGuitarist(this);
    }
    // Must come before SetupWalks, which draws the walk delays from these tables.
    ReadTables();
    // The song's cues come to the character from its parser; its type says what each plays.
    if (MidiParser *parser = Parser()) parser->AddSink(this);
    SetupWalks();
    // The starting mode, until a cue selects another.
    SetMainGroup(Group("idle", true));
    mBadGroup = Group("bad", true);
    mPlayerActive = true;
    mHandsEnabled = true;
    mInteractionsDone.clear();
    // Either overlay may be missing; UpdateOverlays does nothing unless it has both.
    mStatus = RndOverlay::Find(Symbol(MakeString("%s_status", Name())), false);
    mHistory = RndOverlay::Find(Symbol(MakeString("%s_history", Name())), false);
    // These bits are what the tests on kSpecial, kInteract and kStarPower look for: they keep a
    // mode change or a second special from cutting across a move. A new special group needs its
    // row here.
    const struct {
        const char *group;
        int bits;
    } flags[] = {{"interact_stage", kInteract | kSpecial}, {"interact_right", kInteract | kSpecial},
                 {"interact_back", kInteract | kSpecial},  {"star_power", kSpecial | kStarPower},
                 {"sync_jump", kSpecial},                  {"sync_wag", kSpecial},
                 {"sync_head_bang", kSpecial},             {"win", kGameOverGroup},
                 {"lose", kGameOverGroup},                 {"win_finals", kGameOverGroup}};
    for (const auto &f : flags) {
        if (CharClipGroup *g = Group(f.group, true)) g->SetFlags(f.bits);
    }
    if (mHistory) mHistory->Clear();
    // Forgotten together with the history text, so the first clip is listed again.
    mLastClipShown.clear();
}

void GuitarCharacter::SetupWalks() {
    // Timed walks need a waypoint flagged 64 to start from, a walker and a game that is not
    // multiplayer.
    mWalksEnabled = Waypoint::Find(64) && !(TheGameConfig && TheGameConfig->IsMultiplayer()) && mWalker;
    SetWalkDelay();
    // Replaces the base SetWalkDelay has just set, so the order matters. It gives the first walk a
    // head start: a delay of 20 falls due at second 5.
    mWalkClockBase = -15;
    // 480 ticks make a beat, so the length is in beats like the tasks' times.
    float songLength = TheSongDB ? TheSongDB->GetSongDurationTick() / 480.0f : 0;
    MidiParser *parser = Parser();
    const DataEventList *events = parser ? parser->Events() : nullptr;
    mTempoFactor = 1;
    if (events) {
        for (int i = 0; i < events->Size(); i++) {
            // One half_tempo cue anywhere doubles the walk estimates for the whole song.
            if (EventSym(events->Event(i).value) == Symbol("half_tempo")) mTempoFactor = 2;
        }
    }
    // Drops what an earlier entry left, or its walks and blocks would be scheduled beside the new
    // ones.
    mTasks.Clear();
    if (mWalksEnabled) {
        float perUnit = 0;
        // The walker's estimate has a fixed part, returned, and a part per unit of path, stored in
        // perUnit.
        float fixed = mWalker->Estimator(perUnit);
        DataArray *waitArr = TypeDef() ? TypeDef()->FindArray("max_walk_wait", false) : nullptr;
        const DataNode *wait = waitArr && waitArr->Size() > 1 ? &waitArr->Node(1) : nullptr;
        float maxWait = wait && (wait->Type() == kDataInt || wait->Type() == kDataFloat) ? wait->LiteralFloat() : 0;
        if (!wait) ORV_NOTIFY("%s: no max_walk_wait in its type", PathName(this));
        // The wait is scaled by the tempo factor here because WalkBeats has already scaled its own
        // result.
        float base = WalkBeats(fixed) + maxWait * mTempoFactor;
        float unit = WalkBeats(perUnit);
        // The longest path is used so that the farthest walk still fits. With a base of 12 beats,
        // 0.5 beats a unit and a path of 20 units, the window is 22 beats.
        mNormalWalkLength = Waypoint::LongestPath(64, 64) * unit + base;
        float soloLength = Waypoint::LongestPath(64, 128) * unit + base;
        // Picks the place for the finale: 4096 for a winning campaign song, which goes before the
        // encore's 1024, and 2048 otherwise.
        int endFlags = TheGameConfig && TheGameConfig->WinCampaignSong() ? 4096 : (EncoreOutro() ? 1024 : 2048);
        float endLength = Waypoint::LongestPath(64, endFlags) * unit + base;
        // The solo still open. It is added to mTasks at its solo_off, since its end is unknown
        // until then.
        CharTaskMgr::Task *solo = nullptr;
        float soloStart = 0;
        if (events) {
            for (int i = 0; i < events->Size(); i++) {
                const DataEvent &e = events->Event(i);
                Symbol s = EventSym(e.value);
                if (s == Symbol("solo_on")) {
                    // Solos do not nest: a second solo_on is skipped and the first keeps its
                    // start.
                    if (solo) {
                        ORV_NOTIFY("%s: solo_on at beat %g while the one at %g is still on", PathName(this), e.start,
                                   soloStart);
                        continue;
                    }
                    soloStart = e.start;
                    if (Waypoint *w = Waypoint::Find(128)) {
                        // The walk starts early enough to arrive on the cue: a solo at beat 64
                        // with a soloLength of 22 starts at 42. The end of 0 is a placeholder that
                        // solo_off fills in.
                        solo = new WalkTask(this, 128, e.start - soloLength, 0, 2);
                        // So near the start there is little room for a walk, so the character is
                        // put on the solo spot straight away.
                        if (e.start < 8) Teleport(w);
                    } else {
                        // With no solo spot to go to, a block covers the solo instead, its end
                        // also set below.
                        solo = new BlockTask(this, e.start, e.start, 2, ~1u);
                    }
                } else if (s == Symbol("solo_off") && solo) {
                    // Holds the solo four beats past its cue: solo_off at 96 ends it at 100.
                    solo->mEnd = e.start + 4;
                    mTasks.AddTask(solo, true);
                    solo = nullptr;
                }
            }
        }
        if (solo) {
            ORV_NOTIFY("%s: solo_on at beat %g has no solo_off; it ends with the song", PathName(this), soloStart);
            // The max keeps the end from falling before the start when the song is short or its
            // length unknown.
            solo->mEnd = std::max(solo->mStart, songLength);
            mTasks.AddTask(solo, true);
        }
        // The lengths differ just when there is some distance to cover. The walk is timed to end
        // with the song: a length of 400 and a walk of 30 give beats 370 to 400.
        if (base < endLength) mTasks.AddTask(new WalkTask(this, endFlags, songLength - endLength, songLength, 4), true);
    }
    // Added whether or not walks are enabled. The end is far beyond any beat, so the block has no
    // practical end.
    mTasks.AddTask(new BlockTask(this, songLength, songLength + kNever, 4, ~0u), true);
}

void GuitarCharacter::TryWalk(int flags) {
    // Asks for a walk in a window from this beat, long enough for the longest normal path; the
    // task decides the rest when polled.
    float now = TheTaskMgr.Beat();
    mTasks.AddTask(new WalkTask(this, flags, now, now + mNormalWalkLength, 1), true);
}

float GuitarCharacter::TimeToNextWalk() const {
    // Negative once a walk is overdue. The level is read afresh, so a change of excitement swaps
    // the delay while the clock runs on: after 12 seconds a delay of 30 leaves 18, and one of 10
    // gives -2.
    int level = Level();
    float delay = level < 0 ? kNever : mDelay[level];
    return delay - (TheTaskMgr.Seconds() - mWalkClockBase);
}

void GuitarCharacter::SetWalkDelay() {
    // Restarts the clock and draws a delay for each level at once, so a later change of level
    // needs no new draw.
    mWalkClockBase = TheTaskMgr.Seconds();
    for (int i = 0; i < 5; i++) {
        mDelay[i] = mWalkMin[i] < 0 ? kNever : Random(mWalkMin[i], mWalkMax[i]);
    }
}

float GuitarCharacter::ClipLength(CharClip *clip, float frames) const {
    // Written this way round so that NaN becomes zero along with negative lengths.
    if (!(frames > 0)) frames = 0;
    float result = frames;
    // Without this flag the frames already count as beats. With it they are time, converted by the
    // song's tempo from the current beat onwards, so the answer depends on when it is asked.
    if (clip && (clip->PlayFlags() & 0x200)) {
        float beat = TheTaskMgr.Beat();
        float fps = clip->FramesPerSec() > 0 ? clip->FramesPerSec() : 30;
        if (TheSongDB && TheSongDB->GetSongDurationTick() > 0) {
            // Song times are in milliseconds, hence the 1000 below. Going through time and back to
            // ticks takes in tempo changes during the clip.
            float t0 = TheSongDB->TickToTime(beat * 480);
            result = TheSongDB->TimeToTick(t0 + frames * 1000 / fps) / 480 - beat;
        } else {
            // Without a song, 120 beats a minute.
            result = frames / fps * 2;
        }
    }
    return result * mTempoFactor;
}

float GuitarCharacter::WalkBeats(float frames) const {
    // The first clip of walk_walk decides how the estimate is read; if there is none, the frames
    // count as beats.
    CharClipSet *set = mDriver ? mDriver->Clips() : nullptr;
    CharClipGroup *walks = set ? set->Find<CharClipGroup>("walk_walk", false) : nullptr;
    CharClip *walk = walks && walks->NumClips() > 0 ? walks->Clip(0) : nullptr;
    // A walk timed in seconds is estimated in its frames, not in beats.
    if (walk && (walk->PlayFlags() & 0x200)) return ClipLength(walk, frames);
    return frames * mTempoFactor;
}

float GuitarCharacter::SizeFactor() {
    // The limits of the end-of-song checks are for a character 72 units tall; a venue may hold
    // one of another size, or place it scaled.
    const auto &m = WorldXfm().m;
    // The length of the matrix's x row is the scale. Zero or NaN falls back to 1, so the limits
    // never shrink to nothing.
    float scale = std::sqrt(m.x.x * m.x.x + m.x.y * m.x.y + m.x.z * m.x.z);
    if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
    Sphere s;
    // A bounding radius of 36 at scale 1 is the standard height and gives 1; a radius of 54 gives
    // 1.5.
    if (MakeWorldSphere(s, false) && s.radius > 0 && std::isfinite(s.radius)) return 2 * s.radius * scale / 72;
    return scale;
}

bool GuitarCharacter::GuitarDropped(const Vector3 &guitar, const Vector3 &pelvis) {
    float size = SizeFactor();
    float height = WorldXfm().v.z;
    float dx = guitar.x - pelvis.x, dy = guitar.y - pelvis.y, dz = guitar.z - pelvis.z;
    // Dropped means lower than 12 units above the character's own origin, or more than 72 units
    // from the pelvis, both limits scaled by size.
    return guitar.z < height + 12 * size || std::sqrt(dx * dx + dy * dy + dz * dz) > 72 * size;
}

float GuitarCharacter::NextIdleOrJump(float limit) const {
    MidiParser *parser = Parser();
    const DataEventList *events = parser ? parser->Events() : nullptr;
    if (!events) return kNever;
    // Starts at the list's current event, so cues already passed are not seen, and stops at limit,
    // which is itself excluded. kNever means none was found.
    for (int i = events->CurIndex(); i < events->Size(); i++) {
        const DataEvent &e = events->Event(i);
        if (e.start >= limit) break;
        Symbol s = EventSym(e.value);
        if (s == Symbol("idle") || s == Symbol("band_jump")) return e.start;
    }
    return kNever;
}

// ---- modes ----

void GuitarCharacter::PlayNewClip(const char *name) {
    // The mode is set before the early return, so a cue that comes during a walk is not lost: Poll
    // plays the new group when the walk is over and the driver runs dry.
    SetMainGroup(Group(name, true));
    if (!mDriver || !mWalker || mWalker->State() != CharWalk::kIdle) return;
    if (mDriver->EvaluateFlags(kSpecial) > 0) {
        if (CharClipGroup *g = GetClipGroup()) mDriver->PlayGroup(g, 4, kBlend, 0);
    } else if (mDriver->First() && (mDriver->First()->mClip->Flags() & kSpecial)) {
        // A special move is queued: the mode follows it.
    } else if (CharClipGroup *g = GetClipGroup()) {
        mDriver->PlayGroup(g, 1, kBlend, 0);
    }
}

void GuitarCharacter::ModeOff(const char *name) {
    // Acts when that mode is still the current one: a wail_off that comes after a solo has begun
    // leaves the solo alone.
    if (mMainGroup && !strcmp(mMainGroup->Name(), name)) SetMainGroup(Group("normal", true));
}

void GuitarCharacter::SyncMove(const char *name) {
    // A synchronized move is dropped, not postponed, while walking or in star power.
    if (Walking() || PlayingStarPower() || !mDriver) return;
    bool onePlayer = !(TheGameConfig && TheGameConfig->IsMultiplayer());
    // With one player just the jump is done; the wag and the head bang are for multiplayer.
    if (onePlayer && strcmp(name, "sync_jump")) return;
    CharClipGroup *g = Group(name, true);
    if (g && g->NumClips() > 0) mDriver->PlayGroup(g, 8, kBlend, 0);
}

void GuitarCharacter::StartStarPower() {
    // Does not interrupt a special move under way; the request is dropped.
    if (!mDriver || mDriver->EvaluateFlags(kSpecial) != 0) return;
    CharClipGroup *g = Group("star_power", true);
    if (!g) return;
    mTasks.AddTask(new StarPowerTask(this, g, 1), true);
}

// ---- poll ----

void GuitarCharacter::Poll() {
    if (!mMainGroup) return;
    if (mGameOver) {
        GameOverPoll();
    } else {
        // Tasks run first, so the checks below see a walk or move started in this frame.
        mTasks.Poll(TheTaskMgr.Beat());
        // Timed walks start from normal mode alone. The clock is not restarted here, so the
        // request repeats on each frame while these conditions hold.
        if (mWalksEnabled && mWalker && mWalker->State() == CharWalk::kIdle && TimeToNextWalk() < 0 && mMainGroup &&
            !strcmp(mMainGroup->Name(), "normal")) {
            TryWalk(64);
        }
        if (mDriver && !Walking()) {
            int level = TheGame ? (int)TheGame->GetExcitement() : 2;
            if (!mDriver->Starved()) {
                CharClipDriver *newest = mDriver->First();
                float d = newest->mDelay - 4;
                // True in the frame where the newest clip's delay is about to pass 4: with 0.05
                // beats a frame, 4.03 qualifies and 4.08 does not. An interaction waiting at that
                // moment is dropped if excitement has sunk below 2.
                if (d >= 0 && d < TheTaskMgr.DeltaBeat() && (newest->mClip->Flags() & kInteract) && level < 2) {
                    mDriver->DeleteUnplaying();
                }
            } else if (CharClipGroup *group = GetClipGroup()) {
                CharClipDriver *first = mDriver->FirstPlaying();
                // This path for the idle mode also goes round the interaction draw below.
                if (!strcmp(group->Name(), "idle") && first && (first->mPlayFlags & 0xf600) == 0x200) {
                    mDriver->PlayGroup(group, 0x204, kBlend, 0);
                } else {
                    int l = Level();
                    float prob = l < 0 ? 0 : mInteractProbs[l];
                    // Drawn when the driver is found starved, not on every frame. Testing prob
                    // first spares the draw at levels without interactions.
                    if (prob > 0 && Random() < prob) {
                        Waypoint *w = Waypoint::FindNearest(WorldXfm().v, -1);
                        DataNode *cg = w ? w->Property(Symbol("clip_group"), false) : nullptr;
                        if (cg && (cg->Type() == kDataString || cg->Type() == kDataSymbol)) {
                            Symbol s(cg->Type() == kDataString ? cg->Str() : cg->Sym().Str());
                            // An interaction already done since Enter is not repeated.
                            bool done = std::find(mInteractionsDone.begin(), mInteractionsDone.end(), s) !=
                                        mInteractionsDone.end();
                            if (!done && mDriver->EvaluateFlags(kSpecial) == 0) {
                                mTasks.AddTask(new InteractTask(this, s, 1), true);
                            }
                        }
                    }
                    // Asked again because the task just added may already have given the driver a
                    // clip.
                    if (mDriver->Starved()) mDriver->PlayGroup(group, 4, kBlend, 0);
                }
            }
        }
        // Set anew in each song frame, so a change of either flag shows at the next Poll.
        for (CharActive *a : mActives) a->SetActive(mPlayerActive && mHandsEnabled);
        BandCharacter::Poll();
    }
    TraceState();
    UpdateOverlays();
    // Comes after the base class's poll, which would otherwise have the last word on the bone, and
    // holds a dropped guitar where it was caught.
    if (mFrozenGuitar) mFrozenGuitar->SetWorldXfm(mFrozenXfm);
}

// ---- game over ----

void GuitarCharacter::SetGameOver(const char *name) {
    // An unknown group changes nothing: the song's polling carries on.
    CharClipGroup *g = Group(name, true);
    if (!g) return;
    mGameOver = true;
    SetMainGroup(g);
    // Any name but "lose" counts as a win, win_finals included.
    mWon = strcmp(name, "lose") != 0;
    bool multi = TheGameConfig && TheGameConfig->IsMultiplayer();
    // The idle after the outcome moves through 0 none, 1 wanted, 2 queued and 3 playing. It is
    // wanted in multiplayer, and for a win that leads to an encore outro.
    mWinIdleState = multi || (EncoreOutro() && mWon) ? 1 : 0;
    mWinIdleGroup = mWinIdleState == 1 ? Group(mWon ? "win_idle" : "lose_idle", true) : nullptr;
    // A win starts three quarters of a second later, a loss at the next poll.
    mWinLoseStart = TheTaskMgr.Seconds() + (mWon ? 0.75f : 0);
    Trace(mTracedOver, MakeString("guitar %s game_over %s", Name(), mWon ? "win" : "lose"));
}

void GuitarCharacter::PlayWinLose() {
    if (mWalker) mWalker->Enter();
    CharServoBone *servo = BoneServo();
    // A winner held by a waypoint takes its orientation but keeps his own position, then is
    // released so that the clip can move him.
    if (mWon && servo && servo->RegulateWaypoint()) {
        Transform target = servo->RegulateWaypoint()->WorldXfm();
        Transform x = LocalXfm();
        x.m = target.m;
        SetLocalXfm(x);
        SetDirty();
        servo->SetRegulate(nullptr);
    }
    if (mDriver && mMainGroup) mDriver->PlayGroup(mMainGroup, 2, kBlend, 0);
    // Marks the clip as started, so GameOverPoll does not start it again.
    mWinLoseStart = kNever;
}

void GuitarCharacter::CancelWinIdles() {
    // In state 2 the idle is still waiting in the driver and has to be taken out. State 0 then
    // keeps GameOverPoll from queueing another.
    if (mWinIdleState == 2 && mDriver) mDriver->DeleteUnplaying();
    mWinIdleState = 0;
}

void GuitarCharacter::GameOverPoll() {
    float now = TheTaskMgr.Seconds();
    // Until the start time comes, the clip already playing simply goes on.
    if (mWinLoseStart < kNever && now < mWinLoseStart) {
        BandCharacter::Poll();
        return;
    }
    if (mWinLoseStart < kNever) PlayWinLose();
    if (mDriver && mDriver->Starved() && mWinIdleState != 0 && mWinIdleGroup) {
        if (CharClipDriver *e = mDriver->PlayGroup(mWinIdleGroup, 0x204, kBlend, 0)) mWinIdleClip = e->mClip;
        // Moves on from 1 alone, so an idle queued again later, in state 3, does not run the steps
        // for its first start twice.
        if (mWinIdleState == 1) mWinIdleState = 2;
    }
    BandCharacter::Poll();
    // Before an encore outro or for a winning campaign song, a win does not report completion from
    // here; a loss still does.
    bool completeAllowed = (EncoreOutro() || (TheGameConfig && TheGameConfig->WinCampaignSong())) ? !mWon : true;
    CharClipDriver *first = mDriver ? mDriver->FirstPlaying() : nullptr;
    // The queued idle has reached the front of the driver. The state leaves 2 at once, so what
    // follows happens a single time.
    if (mWinIdleState == 2 && first && first->mClip == mWinIdleClip) {
        mWinIdleState = 3;
        // 1 - mPlayerNum turns 0 into 1 and 1 into 0; a number outside that pair fails the test.
        // The first guitarist to reach his idle cancels the other's.
        if (completeAllowed && TheGameConfig && (1 - mPlayerNum == 0 || 1 - mPlayerNum == 1)) {
            PlayerConfig *other = TheGameConfig->GetPlayerConfig(1 - mPlayerNum);
            GuitarCharacter *g = other ? dynamic_cast<GuitarCharacter *>(other->GetGuitarist()) : nullptr;
            if (g && g != this) g->CancelWinIdles();
        }
        RndTransformable *guitar = CharUtlFindBone("bone_pos_guitar", this);
        RndTransformable *pelvis = CharUtlFindBone("bone_pelvis", this);
        if (guitar && pelvis) {
            if (GuitarDropped(guitar->WorldXfm().v, pelvis->WorldXfm().v)) {
                mFrozenGuitar = guitar;
                mFrozenXfm = guitar->WorldXfm();
            }
        }
    }
    // A starved driver alone is not enough: the last clip must also have reached its end frame.
    if (completeAllowed && !mOutroReported && mDriver && mDriver->Starved() && first &&
        first->mFrame >= first->mClip->EndFrame()) {
        // Once: the panel's outro handlers are not for every frame after the end.
        mOutroReported = true;
        std::string last;
        Trace(last, MakeString("guitar %s outro_complete", Name()));
        if (TheGame) TheGame->SetGameOutroComplete();
    }
}

// ---- teleports ----

void GuitarCharacter::OnLoseTeleport() {
    ObjectDir *dir = Dir();
    if (!dir) return;
    // The singer is preferred and the keyboard player is the fallback; with neither, or when it is
    // this character, nothing moves.
    Character *other = dir->Find<Character>("singer", false);
    if (!other) other = dir->Find<Character>("keyboard", false);
    if (!other || other == this) return;
    Sphere s;
    Vector3 c = other->MakeWorldSphere(s, false) ? s.center : other->WorldXfm().v;
    Vector3 me = WorldXfm().v;
    // Levels the heights, so the distance is measured across the floor.
    c.z = me.z;
    float dx = c.x - me.x, dy = c.y - me.y;
    // Within 72 scaled units the loser would stand in the other character, so he moves to the
    // nearest waypoint flagged 64.
    if (std::sqrt(dx * dx + dy * dy) <= 72 * SizeFactor()) {
        if (Waypoint *w = Waypoint::FindNearest(me, 64)) Teleport(w);
    }
}

void GuitarCharacter::OnTeleportNext() {
    // Covers the flags 64, 128, 512, 1024, 2048 and 4096, which include the normal, solo and
    // finale places of SetupWalks.
    const int mask = 0x1ec0;
    Waypoint *from = Waypoint::FindNearest(WorldXfm().v, mask);
    const std::vector<Waypoint *> &all = Waypoint::All();
    Waypoint *first = nullptr, *next = nullptr;
    bool past = false;
    for (Waypoint *w : all) {
        if (!(w->Flags() & mask)) continue;
        if (!first) first = w;
        if (past) {
            next = w;
            break;
        }
        if (w == from) past = true;
    }
    // After the last matching waypoint the tour wraps round to the first.
    if (!next) next = first;
    if (next) Teleport(next);
}

// ---- overlays ----

void GuitarCharacter::UpdateOverlays() {
#ifdef ORV_DEBUG
    if (!mStatus || !mHistory) return;
    DataNode *var = DataVariable(Symbol("guitarist_debug"));
    // The variable counts players from 1, so 1 shows player 0 and 0 shows nobody.
    bool show = var && var->Type() == kDataInt && var->Int() == mPlayerNum + 1;
    if (show != mDebugShown) {
        mDebugShown = show;
        mStatus->SetShowing(show);
        mHistory->SetShowing(show);
        mHistory->Clear();
        mLastClipShown.clear();
    }
    if (!show) return;
    mStatus->Clear();
    *mStatus << "beat " << TheTaskMgr.Beat() << " next walk " << TimeToNextWalk();
    CharClip *last = mDriver ? mDriver->FirstClip() : nullptr;
    // The history gets a line when the clip's name changes, not one a frame.
    if (last && mLastClipShown != last->Name()) {
        mLastClipShown = last->Name();
        *mHistory << last->Name() << "\n";
    }
#endif
}
