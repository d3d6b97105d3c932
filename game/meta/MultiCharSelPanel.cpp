/*
 * Keeps one cursor per player into the navigator list and turns button presses into moves,
 * confirmations and withdrawals. Enter must run first: it finds the character panel, caches the
 * list and its unlocked entries, and places both cursors. CharNavigate then moves a cursor and
 * writes the choice to the player's configuration, while OnMsg applies the frozen flags and tells
 * the screen. An unhandled result lets a press go on to UIPanel.
 */
#include "game/meta/MultiCharSelPanel.h"
#include "game/flow/GameConfig.h"
#include "game/flow/PlayerConfig.h"
#include "game/meta/Campaign.h"
#include "game/meta/CharsysPanel.h"
#include "obj/Data.h"
#include "obj/Msg.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "os/JoypadMsgs.h"
#include "ui/UIManager.h"

namespace {

DataNode Unhandled() { return DataNode(kDataUnhandled, 0); }

// Without a campaign everything counts as unlocked.
bool Unlocked(Symbol item) { return !TheCampaign || TheCampaign->IsItemUnlocked(item); }

PlayerConfig *Config(int player) { return TheGameConfig ? TheGameConfig->GetPlayerConfig(player) : nullptr; }

void Tell(const char *what, int pad) { TheUI.Handle(Message(Symbol(what), DataNode(pad)), true); }

} // namespace

MultiCharSelPanel::MultiCharSelPanel() : mFrozen{false, false}, mIndices{0, 1}, mNavigator(nullptr), mCharsys(this) {}

DataArray *MultiCharSelPanel::Navigator() const { return mNavigator; }

void MultiCharSelPanel::Enter() {
    UIPanel::Enter();
    Orv::Object *found = ObjectDir::sMainDir ? ObjectDir::sMainDir->Find<Orv::Object>("char_multi", false) : nullptr;
    mCharsys = dynamic_cast<CharsysPanel *>(found);
    // A cast of null gives null, so this catches both a missing object and one of another class.
    if (!mCharsys) ORV_FAIL("Could not find %s", "char_multi");
    mFrozen[0] = mFrozen[1] = false;
    Symbol chars[kNumPlayers];
    for (int p = 0; p < kNumPlayers; p++)
        if (PlayerConfig *pc = Config(p)) chars[p] = pc->GetCharacter();
    mNavigator = TypeDef() ? TypeDef()->FindArray("char_navigator")->Array(1) : nullptr;
    mUnlocked.clear();
    int n = mNavigator ? mNavigator->Size() : 0;
    for (int i = 0; i < n; i++) {
        Symbol s = mNavigator->ForceSym(i);
        // Unlocks are read once per entry; CharUnlocked answers from this list, so a later unlock
        // shows only after the next Enter.
        if (Unlocked(s)) mUnlocked.push_back(s);
        // A player whose character is not in the list keeps the cursor it had before.
        if (s == chars[0]) mIndices[0] = i;
        else if (s == chars[1]) mIndices[1] = i;
    }
    if (n > 0 && mIndices[0] == mIndices[1]) {
        // Player 1 takes the next character round the list that is unlocked and not player 0's;
        // past the last entry the walk goes on from the first.
        Symbol taken = mNavigator->ForceSym(mIndices[0] % n);
        // Used when no entry qualifies: simply the next one round. In a list of four with the
        // cursor at 3, the walk tries 0, 1 and 2.
        int next = (mIndices[0] + 1) % n;
        for (int step = 1; step < n; step++) {
            int i = (mIndices[0] + step) % n;
            Symbol s = mNavigator->ForceSym(i);
            if (CharUnlocked(s) && s != taken) {
                next = i;
                break;
            }
        }
        mIndices[1] = next;
    }
}

void MultiCharSelPanel::Exit() {
    // mNavigator, the cursors and the flags stay as they are until the next Enter.
    mCharsys = nullptr;
    UIPanel::Exit();
}

bool MultiCharSelPanel::CharUnlocked(Symbol character) const {
    for (Symbol s : mUnlocked)
        if (s == character) return true;
    return false;
}

// Counts the unlocked outfits of the character's entry, starting at node 1 because node 0 is the
// key. A character without configuration counts as having one outfit.
int MultiCharSelPanel::NumOutfits(Symbol character) const {
    DataArray *chars = SystemConfig()->FindArray("characters", false);
    if (!chars || chars->Size() < 2) return 1;
    DataArray *entry = chars->FindArray(character, false);
    if (!entry) return 1;
    int count = 0;
    for (int i = 1; i < entry->Size(); i++) {
        const DataNode &n = entry->Node(i);
        // An outfit is listed either as a plain symbol or as an array that begins with its symbol.
        Symbol outfit = n.Type() == kDataArray ? n.Array(entry)->Sym(0) : n.Sym(entry);
        if (Unlocked(outfit)) count++;
    }
    return count;
}

void MultiCharSelPanel::SetFrozen(int player, bool on) { mFrozen[player] = on; }

DataNode MultiCharSelPanel::CharNavigate(bool next, int player) {
    int n = mNavigator ? mNavigator->Size() : 0;
    if (n == 0) return Unhandled();
    PlayerConfig *otherPc = Config(1 - player);
    // The other player's choice is taken from the configuration, not from that player's cursor.
    Symbol other = otherPc ? otherPc->GetCharacter() : Symbol();
    int start = mIndices[player];
    int i = start;
    Symbol candidate;
    bool found = false;
    for (int tries = 0; tries < n; tries++) {
        // The remainder of a negative number is negative in C++, hence the added n: from 0 back in
        // a list of five, -1 % 5 is -1, plus 5 is 4.
        i = ((i + (next ? 1 : -1)) % n + n) % n;
        candidate = mNavigator->ForceSym(i);
        if (CharUnlocked(candidate) && candidate != other) {
            found = true;
            break;
        }
    }
    // The last of the n tries comes back to the start, so ending there means no other character
    // was free and counts as no move.
    if (!found || i == start) return Unhandled();
    mIndices[player] = i;
    // A new character begins with outfit 0.
    if (PlayerConfig *pc = Config(player)) pc->SetCharacter(PlayerConfig::GetOutfit(candidate, 0), false);
    return DataNode(1);
}

DataNode MultiCharSelPanel::OnMsg(const ButtonDownMsg &msg) {
    int b = msg.GetButton(), p = msg.GetPlayer();
    if (p < 0 || p >= kNumPlayers) return Unhandled();
    if (b == 6) {
        // A second confirmation is consumed without telling the screen again.
        if (mFrozen[p]) return DataNode(1);
        Tell("multi_char_selected", p);
        mFrozen[p] = true;
        return DataNode(1);
    }
    if (b == 12 || b == 14) {
        if (mFrozen[p]) return DataNode(1);
        // Code 14 goes forward through the list and 12 back. The screen hears of it only if the
        // character changed, but the press is consumed either way.
        if (CharNavigate(b == 14, p).Type() != kDataUnhandled) Tell("multi_char_scroll", p);
        return DataNode(1);
    }
    if (b == 4) {
        // With nothing to withdraw, the press is left for UIPanel.
        if (!mFrozen[p]) return Unhandled();
        mFrozen[p] = false;
        Tell("deselect_char", p);
        return DataNode(1);
    }
    return Unhandled();
}

// Guards the player numbers that come from scripts, because SetFrozen and the array accesses do
// not check theirs.
bool MultiCharSelPanel::PlayerOk(int player, Symbol verb) const {
    if (player >= 0 && player < kNumPlayers) return true;
    ORV_NOTIFY("%s %s: no player %d", Name(), verb.Str(), player);
    return false;
}

DataNode MultiCharSelPanel::Handle(DataArray *msg, bool warn) {
    static Symbol get_char_idx("get_char_idx"), num_outfits("num_outfits"), get_outfit("get_outfit"),
        set_frozen("set_frozen");
    Symbol m = msg->Sym(1);
    if (m == get_char_idx) {
        int p = msg->Int(2);
        // A bad player number gives the notice and then 0.
        return DataNode(PlayerOk(p, m) ? mIndices[p] : 0);
    }
    if (m == num_outfits) return DataNode(NumOutfits(msg->ForceSym(2)));
    if (m == get_outfit) return DataNode(PlayerConfig::GetOutfit(msg->ForceSym(2), msg->Int(3)));
    if (m == set_frozen) {
        int p = msg->Int(2);
        if (PlayerOk(p, m)) SetFrozen(p, msg->Int(3) > 0);
        return DataNode(0);
    }
    if (m == ButtonDownMsg::Type()) {
        DataNode r = OnMsg(ButtonDownMsg(msg));
        // A press that this panel does not use continues to the base class below.
        if (r.Type() != kDataUnhandled) return r;
    }
    DataNode r = UIPanel::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m.Str());
    return r;
}
