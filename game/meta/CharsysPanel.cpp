/*
 * Shows characters in a fixed set of placer slots while their models load in the background, with
 * a limit on how many are held at once. Script messages enter through Handle and set each slot's
 * outfit and scene objects; PrioritizeModels turns the slots' wishes into a loading rank per
 * model. Each Poll advances at most one load, then places, lights and animates the slots'
 * characters. mModels and mLoadOrder run in parallel, so one index serves both. After Exit, Poll
 * frees the models one per frame and Exiting holds the panel until none remain, which Unload
 * requires.
 */
#include "game/meta/CharsysPanel.h"
#include "band/BandPlacer.h"
#include "char/CharUtl.h"
#include "char/Character.h"
#include "game/flow/PlayerConfig.h"
#include "game/meta/Campaign.h"
#include "math/Rot.h"
#include "obj/Data.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/Msg.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"
#include "render/Env.h"
#include "utl/FilePath.h"
#include "utl/MakeString.h"
#include <cstring>

namespace {

const float kHalfPi = 1.5707964f;

// Starts from the current local transform so the position survives; the rotation is replaced by a
// fixed quarter turn about x and the given z.
void SetDoorRotation(RndTransformable *door, float z) {
    Transform xfm = door->LocalXfm();
    MakeRotMatrix(Vector3(kHalfPi, 0, z), xfm.m);
    door->SetLocalXfm(xfm);
}

} // namespace

void CharModel::SetName(Symbol name) {
    const char *old = mName.Str();
    // An empty old name is tested first because keep - 1 would wrap round. From "rock1" to "rock2"
    // only "rock" is compared, so a waiting event survives the change of outfit; a different
    // character drops it.
    size_t keep = strlen(old);
    // Another outfit of the same character differs only in the last letter.
    if (keep == 0 || strncmp(name.Str(), old, keep - 1) != 0) mEvent = Symbol();
    mName = name;
}

// The first event waits until it is delivered; later ones are ignored meanwhile.
void CharModel::SetEvent(Symbol event) {
    if (mEvent.Null()) mEvent = event;
}

void CharModel::TryEvent(Character *c) {
    if (mEvent.Null() || !c) return;
    Symbol event = mEvent;
    // Cleared before the call, so an event set while the character handles this one is not wiped
    // out. Without a character the event stays waiting.
    mEvent = Symbol();
    c->Handle(Message(event), true);
}

void CharsysPanel::CacheModel::SetName(Symbol name) {
    // The name chooses the file to load, so it may not change once a load has begun.
    ORV_ASSERT(!mCharacter && !mCharacter.Loader());
    mName = name;
}

Character *CharsysPanel::CacheModel::GetChar(float now) {
    // Asking counts as use, even when the model is not loaded and null is returned.
    mLastUse = now;
    return mCharacter;
}

// Called repeatedly, one step at a time: the first call starts the load, later ones return until
// the loader is done, and the last finishes and enters the character. Once loaded it does nothing.
void CharsysPanel::CacheModel::PollLoading() {
    if (mCharacter) return;
    if (!mCharacter.Loader()) {
        // For "rock1" this is char/rock1/og/rock1_ui.pexa under the root.
        FilePath file(FilePath::sRoot.c_str(), MakeString("char/%s/og/%s_ui.pexa", mName.Str(), mName.Str()));
        mCharacter.LoadFile(file, true);
        if (!mCharacter.Loader()) return;
    }
    DirLoader *loader = mCharacter.Loader();
    if (!loader->IsLoaded()) return;
    ObjectDir *dir = loader->Dir();
    if (dir && !dynamic_cast<Character *>(dir)) {
        // A file that holds something else is no character: dropped, never shown.
        ORV_NOTIFY("%s is not a Character", loader->LoaderFile().c_str());
        mCharacter = nullptr;
        delete dir;
        // Keeps PollCharLoading from choosing the same file again; Unload clears it.
        mFailed = true;
        return;
    }
    mCharacter.PostLoad();
    if (!mCharacter) mFailed = true;
    if (Character *c = mCharacter) static_cast<RndPollable *>(c)->Enter();
}

void CharsysPanel::CacheModel::Unload() {
    if (Character *c = mCharacter) {
        // The handle lets go before the character is deleted: one told of its directory's
        // deletion would read the half-deleted directory. The watch keeps it alive till then.
        ObjPtr<Orv::Object> watch(nullptr, c);
        mCharacter = nullptr;
        delete watch.Ptr();
    }
    mCharacter = nullptr;
    mFailed = false;
}

// The default environment is created and owned here and deleted by the destructor; the exclusions
// are a counted reference.
CharsysPanel::CharsysPanel()
    : mDefaultEnv(Orv::Object::New<RndEnviron>()), mExclusions(nullptr), mStore(false), mNowMs(0) {}

CharsysPanel::~CharsysPanel() {
    // Placers must let go before the models behind them are deleted.
    for (CharModel &m : mCharModels)
        if (m.mPlacer) m.mPlacer->SetProxyDir(nullptr);
    for (CacheModel *m : mModels) delete m;
    mModels.clear();
    delete mDefaultEnv;
    if (mExclusions) mExclusions->Release();
}

// A null definition leaves the panel with no models and no slots. The position of an outfit in
// load_order becomes its index everywhere else.
void CharsysPanel::SetTypeDef(DataArray *def) {
    UIPanel::SetTypeDef(def);
    ORV_ASSERT(mModels.empty());
    for (CacheModel *m : mModels) delete m;
    mModels.clear();
    mLoadOrder.clear();
    mCharModels.clear();
    if (!def) return;
    mStore = false;
    if (DataArray *store = def->FindArray("store", false)) mStore = store->Int(1) != 0;
    DataArray *order = def->FindArray("load_order");
    // (load_order a b c) or (load_order (a b c)).
    DataArray *list = order->Size() > 1 && order->Type(1) == kDataArray ? order->Array(1) : order;
    // In the flat form element 0 is the tag and is skipped; the nested list has no tag.
    for (int i = list == order ? 1 : 0; i < list->Size(); i++) {
        Symbol s = list->ForceSym(i);
        int at;
        // A repeated outfit would get a second model that LoadIndex could never reach, since it
        // returns the first match.
        if (LoadIndex(s, at)) {
            ORV_NOTIFY("%s: %s is twice in load_order", Name(), s.Str());
            continue;
        }
        mLoadOrder.push_back(s);
        mModels.push_back(new CacheModel);
        mModels.back()->SetName(s);
    }
    int slots = def->FindArray("num_placers")->Int(1);
    // A negative count would turn into a huge size in assign.
    if (slots < 0) slots = 0;
    mCharModels.assign(slots, CharModel(this));
}

// Exclusions outrank everything. A store panel then admits locked outfits too, while others ask
// the campaign; with no campaign every remaining outfit is allowed.
bool CharsysPanel::ValidChar(Symbol outfit) const {
    if (mExclusions) {
        for (int i = 0; i < mExclusions->Size(); i++)
            if (mExclusions->Node(i).Type() == kDataSymbol && mExclusions->Sym(i) == outfit) return false;
    }
    if (mStore) return true;
    return !TheCampaign || TheCampaign->IsItemUnlocked(outfit);
}

// index is left untouched when the outfit is not listed.
bool CharsysPanel::LoadIndex(Symbol outfit, int &index) const {
    for (int i = 0; i < (int)mLoadOrder.size(); i++) {
        if (mLoadOrder[i] == outfit) {
            index = i;
            return true;
        }
    }
    return false;
}

void CharsysPanel::TrySetPriority(Symbol outfit, int priority) {
    int i;
    if (ValidChar(outfit) && LoadIndex(outfit, i)) mModels[i]->SetMinPriority(priority);
}

// Picks the shorter way round the ring. With 8 models, 1 to 3 gives d = 2 and so 1; 3 to 1 gives d
// = 6 and so -1. Exactly half way goes back, and an unlisted name, such as that of a slot not yet
// filled, goes forward.
int CharsysPanel::FindDirection(Symbol from, Symbol to) const {
    int i, j, n = (int)mModels.size();
    if (n == 0 || !LoadIndex(from, i) || !LoadIndex(to, j)) return 1;
    int d = j - i;
    if (d < 0) d += n;
    return 2 * d < n ? 1 : -1;
}

// Looks for the nearest allowed outfit of another character, trying each entry at most once. When
// there is none, character is empty and the index comes back unchanged, so callers must test
// character and not the index.
int CharsysPanel::NextCharacter(int index, int step, Symbol &character) const {
    character = Symbol();
    int n = (int)mLoadOrder.size();
    if (n == 0 || index < 0 || index >= n) return index;
    int o;
    Symbol c0 = PlayerConfig::CharacterOfOutfit(mLoadOrder[index], o);
    int i = index;
    for (int tries = 0; tries < n; tries++) {
        // The second modulo handles steps below zero: from 0 by -1 with 8 entries, -1 becomes 7.
        i = ((i + step) % n + n) % n;
        Symbol outfit = mLoadOrder[i];
        if (!ValidChar(outfit)) continue;
        Symbol c = PlayerConfig::CharacterOfOutfit(outfit, o);
        if (c != c0) {
            character = c;
            return i;
        }
    }
    return index;
}

// Smaller numbers load sooner: 0 for the outfit shown, 1 for the character's other outfit, 2 and 4
// for the next character's two outfits, 5 for the one behind, and 3, 6, 9, 12 for those further
// ahead. Must run again whenever a slot's outfit changes.
void CharsysPanel::PrioritizeModels() {
    static const int kFurther[] = {3, 6, 9, 12};
    // Drops the ranks of the previous selection, so models that no slot asks for any more stop
    // competing.
    for (CacheModel *m : mModels) m->SetPriority(kUnwanted);
    for (CharModel &slot : mCharModels) {
        int k;
        if (!LoadIndex(slot.mName, k) || !ValidChar(slot.mName)) continue;
        int dir = slot.mDirection, o;
        Symbol ch = PlayerConfig::CharacterOfOutfit(slot.mName, o);
        mModels[k]->SetMinPriority(0);
        // Outfits are numbered 0 and 1, so 1 - o is the other one.
        TrySetPriority(PlayerConfig::GetOutfit(ch, 1 - o), 1);
        if (mModels.size() == 1) continue;
        Symbol c;
        NextCharacter(k, -dir, c);
        if (!c.Null()) TrySetPriority(PlayerConfig::GetOutfit(c, 0), 5);
        int at = NextCharacter(k, dir, c);
        if (c.Null()) continue;
        TrySetPriority(PlayerConfig::GetOutfit(c, 0), 2);
        TrySetPriority(PlayerConfig::GetOutfit(c, 1), 4);
        for (int p : kFurther) {
            at = NextCharacter(at, dir, c);
            if (c.Null()) break;
            TrySetPriority(PlayerConfig::GetOutfit(c, 0), p);
        }
    }
}

int CharsysPanel::ShowChar(int slot, Symbol outfit) {
    CharModel &m = mCharModels[slot];
    if (m.mName == outfit) return 0;
    // The direction needs the old name, so it is worked out before SetName replaces it.
    m.mDirection = FindDirection(m.mName, outfit);
    m.SetName(outfit);
    PrioritizeModels();
    return 1;
}

void CharsysPanel::PollCharLoading() {
    for (CacheModel *m : mModels) {
        // A load under way takes the whole turn, so two never run together.
        if (m->IsLoading()) {
            m->PollLoading();
            return;
        }
    }
    CacheModel *least = nullptr, *best = nullptr;
    int loaded = 0;
    for (CacheModel *m : mModels) {
        if (m->Loaded()) {
            m->GetChar(mNowMs);
            loaded++;
            // least ends as the loaded model that sorts last, the first to give up its place; best
            // is the unloaded one that sorts first, passing over failed files.
            if (!least || *least < *m) least = m;
        } else if (!m->Failed() && (!best || *m < *best)) {
            best = m;
        }
    }
    // Ranks at or beyond the number of models are not fetched: with 4 models, rank 3 loads and
    // rank 4 does not.
    if (!best || best->Priority() >= (int)mModels.size()) return;
    if (loaded < kMaxLoaded) {
        best->PollLoading();
    } else if (least && *best < *least) {
        // A placer showing the evicted character has to drop it before Unload deletes it.
        for (CharModel &m : mCharModels)
            if (m.mPlacer && m.mPlacer->Proxy() == least->Loaded()) m.mPlacer->SetProxyDir(nullptr);
        least->Unload();
        best->PollLoading();
    }
}

Character *CharsysPanel::GetChar(Symbol outfit) {
    int i;
    return LoadIndex(outfit, i) ? mModels[i]->GetChar(mNowMs) : nullptr;
}

bool CharsysPanel::IsCharLoaded(int slot) {
    const CharModel &m = mCharModels[slot];
    // A slot without a placer has nothing to show and counts as loaded, so a script does not wait
    // for it.
    return !m.mPlacer || GetChar(m.mName);
}

void CharsysPanel::PollSlot(CharModel &m) {
    static Symbol bone_door("bone_door");
    // The door goes back to zero each frame and turns only if a loaded character's bone drives it
    // below.
    if (m.mDoor) SetDoorRotation(m.mDoor, 0);
    if (!m.mPlacer) return;
    Character *ch = GetChar(m.mName);
    if (!ch) {
        m.mPlacer->SetProxyDir(nullptr);
        return;
    }
    m.mPlacer->SetProxyDir(ch);
    // The event goes in before the character's Poll, so it is handled ahead of this frame's
    // update.
    m.TryEvent(ch);
    static_cast<RndPollable *>(ch)->Poll();
    // A locked outfit in the store gets the panel's default environment, even when the slot has
    // its own.
    if (mStore && TheCampaign && !TheCampaign->IsItemUnlocked(m.mName)) {
        ch->SetEnv(mDefaultEnv);
    } else if (m.mEnv) {
        ch->SetEnv(m.mEnv);
    } else {
        RndEnviron *own = ch->Find<RndEnviron>("character.env", false);
        if (!own) ORV_FAIL("Could not find %s", "character.env");
        ch->SetEnv(own);
    }
    if (m.mDoor) {
        if (RndTransformable *bone = CharUtlFindBone(bone_door.Str(), ch)) {
            Vector3 euler;
            // Read after the character's Poll, so the door follows this frame's pose.
            MakeEuler(bone->LocalXfm().m, euler);
            SetDoorRotation(m.mDoor, euler.z);
        }
    }
}

void CharsysPanel::Poll() {
    mNowMs = mTimer.SplitMs();
    if (GetState() != kDown) {
        UIPanel::Poll();
        PollCharLoading();
        float t = mNowMs * 0.001f;
        // The clock is in milliseconds and tasks take seconds: 1500 becomes 1.5, given as both
        // seconds and beat. It is set before the slots so they animate at the new time.
        TheTaskMgr.SetSecondsBeat(t, t);
        for (CharModel &m : mCharModels) PollSlot(m);
        return;
    }
    for (CacheModel *m : mModels) {
        // A load still running is carried to its end and then unloaded. Returning after one model
        // spreads the deletions over frames.
        if (m->IsLoading()) m->PollLoading();
        if (m->Loaded()) {
            m->Unload();
            return;
        }
    }
}

void CharsysPanel::Enter() {
    mTimer.Reset();
    mTimer.Start();
    mNowMs = 0;
    TheTaskMgr.SetSecondsBeat(0, 0);
    UIPanel::Enter();
    // Slots may still hold outfits from an earlier visit, so the ranks are rebuilt from them.
    PrioritizeModels();
}

void CharsysPanel::Exit() {
    // A placer keeps no watch on the scene it shows: it lets go here, before the characters
    // are deleted on the frames that follow.
    for (CharModel &m : mCharModels) {
        if (m.mPlacer) m.mPlacer->SetProxyDir(nullptr);
        // Scripts have to send set_placer again after the panel is next entered.
        m.mPlacer = nullptr;
    }
    UIPanel::Exit();
}

bool CharsysPanel::Exiting() {
    if (GetState() == kDown) {
        // Poll must go on being called while this holds, as it is what frees the models.
        for (CacheModel *m : mModels)
            if (m->Loaded() || m->IsLoading()) return true;
    }
    return UIPanel::Exiting();
}

void CharsysPanel::Unload() {
    for (CacheModel *m : mModels) {
        ORV_ASSERT(!m->Loaded() && !m->IsLoading());
        // With nothing loaded this still clears the failed mark, so a file that failed is tried
        // again next time.
        m->Unload();
    }
    UIPanel::Unload();
}

bool CharsysPanel::SlotOk(int slot, Symbol verb) const {
    if (slot >= 0 && slot < (int)mCharModels.size()) return true;
    ORV_NOTIFY("%s %s: no slot %d", Name(), verb.Str(), slot);
    return false;
}

// Arguments start at element 2, after the message name. Slot numbers come from scripts and pass
// SlotOk before they index mCharModels, which the methods called here do not check themselves.
DataNode CharsysPanel::Handle(DataArray *msg, bool warn) {
    static Symbol show_char("show_char"), char_event("char_event"), are_chars_loaded("are_chars_loaded"),
        is_char_loaded("is_char_loaded"), get_char("get_char"), set_placer("set_placer"), set_door("set_door"),
        set_env("set_env"), set_exclusions("set_exclusions");
    Symbol m = msg->Sym(1);
    if (m == show_char) {
        int slot = msg->Int(2);
        if (!SlotOk(slot, m)) return DataNode(0);
        return DataNode(ShowChar(slot, msg->ForceSym(3)));
    }
    if (m == char_event) {
        int slot = msg->Int(2);
        if (SlotOk(slot, m)) mCharModels[slot].SetEvent(msg->ForceSym(3));
        return DataNode(0);
    }
    // Looks at slot 0 alone.
    if (m == are_chars_loaded) return DataNode(SlotOk(0, m) && IsCharLoaded(0) ? 1 : 0);
    if (m == is_char_loaded) {
        int slot = msg->Int(2);
        return DataNode(SlotOk(slot, m) && IsCharLoaded(slot) ? 1 : 0);
    }
    if (m == get_char) {
        int slot = msg->Int(2);
        Character *c = SlotOk(slot, m) ? GetChar(mCharModels[slot].mName) : nullptr;
        return DataNode(static_cast<Orv::Object *>(c));
    }
    if (m == set_placer || m == set_door || m == set_env) {
        int slot = msg->Int(2);
        if (!SlotOk(slot, m)) return DataNode(0);
        // A missing object clears the slot's pointer, and so does one of the wrong type through
        // the cast.
        Orv::Object *obj = msg->Size() > 3 ? msg->GetObj(3) : nullptr;
        CharModel &cm = mCharModels[slot];
        if (m == set_placer) cm.mPlacer = dynamic_cast<BandPlacer *>(obj);
        else if (m == set_door) cm.mDoor = dynamic_cast<RndTransformable *>(obj);
        else cm.mEnv = dynamic_cast<RndEnviron *>(obj);
        return DataNode(0);
    }
    if (m == set_exclusions) {
        DataArray *a = msg->Array(2);
        // Reference taken before the old one is released: if the same array is set again,
        // releasing first could free it. The ranks are not rebuilt here; the next ShowChar that
        // changes an outfit, or Enter, applies the new list.
        if (a) a->AddRef();
        if (mExclusions) mExclusions->Release();
        mExclusions = a;
        return DataNode(0);
    }
    // The base is told not to warn, so an unknown message gets its notice once, from here.
    DataNode r = UIPanel::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
    return r;
}
