/*
 * Keeps one player's choices: difficulty, track type, character, outfit, guitar and skin, plus
 * links to that player's objects in the song. Names are checked against the configuration and
 * script macros, and guitars against a provider whose list is rebuilt for the current character.
 * Init must run before the choices mean anything. Guitar and skin are checked again when they are
 * read, so GetGuitar and GetGuitarSkin can change the stored choice.
 */
#include "game/flow/PlayerConfig.h"
#include "game/flow/GuitarCharacter.h"
#include "game/play/Player.h"
#include "game/play/PlayerMatcher.h"
#include "game/play/RangeAssert.h"
#include "game/track/Track.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/PropSync_p.h"
#include "os/System.h"

namespace {

// A missing macro is reported and gives null, which IndexIn and the symbol getters accept.
DataArray *Macro(const char *name) {
    DataArray *symbols = DataGetMacro(Symbol(name));
    if (!symbols) ORV_FAIL("Could not find %s", name);
    return symbols;
}

// The position in the macro is used as the enum value, so the order of DIFF_SYMBOLS and
// TRACK_SYMBOLS must match the code's numbering. An absent symbol or a null list gives -1.
int IndexIn(DataArray *symbols, Symbol s) {
    for (int i = 0; symbols && i < symbols->Size(); i++) {
        if (symbols->Sym(i) == s) return i;
    }
    return -1;
}

DataArray *Characters() { return SystemConfig()->FindArray("characters", false); }

DataArray *CharacterEntry(Symbol character) {
    DataArray *chars = Characters();
    return chars && !character.Null() ? chars->FindArray(character, false) : nullptr;
}

// An outfit is either a bare symbol or an array whose first node is its name.
Symbol OutfitSym(DataArray *entry, int i) {
    const DataNode &n = entry->Node(i);
    return n.Type() == kDataArray ? n.Array(entry)->Sym(0) : n.Sym(entry);
}

} // namespace

PlayerConfig::PlayerConfig(int player)
    : mPlayerNum(player), mDifficulty(kDifficultyEasy), mTrackType(2), mAutoplay(false), mGuitarist(this),
      mTrack(this), mPlayer(this), mMatcher(this) {}

// The base object is built fresh, not copied, and each object pointer is made again with the copy
// as its owner, since a pointer still tied to the source would follow the wrong object's lifetime.
PlayerConfig::PlayerConfig(const PlayerConfig &o)
    : Orv::Object(), mPlayerNum(o.mPlayerNum), mDifficulty(o.mDifficulty), mTrackType(o.mTrackType),
      mAutoplay(o.mAutoplay), mCharacter(o.mCharacter), mOutfit(o.mOutfit), mGuitar(o.mGuitar),
      mGuitarSkin(o.mGuitarSkin), mGuitarist(this, o.mGuitarist), mGuitarProv(o.mGuitarProv),
      mTrack(this, o.mTrack), mPlayer(this, o.mPlayer), mMatcher(this, o.mMatcher), mController(o.mController) {}

PlayerConfig::~PlayerConfig() {}

// Chooses the first configured character with its first outfit, then the first guitar and skin on
// offer. The provider must know the character before its list is built, and the list must exist
// before guitar 0 is taken from it. With no characters configured, both symbols stay null.
void PlayerConfig::Init() {
    DataArray *chars = Characters();
    mCharacter = Symbol();
    mOutfit = Symbol();
    if (chars && chars->Size() > 1 && chars->Node(1).Type() == kDataArray) {
        DataArray *first = chars->Array(1);
        mCharacter = first->Sym(0);
        if (first->Size() > 1) mOutfit = OutfitSym(first, 1);
    }
    mGuitarProv.SetCharacter(mCharacter);
    mTrackType = 2;
    RebuildGuitars();
    mGuitar = mGuitarProv.GetGuitar(0);
    mGuitarSkin = mGuitarProv.NumSkinElements(mGuitar) > 0 ? mGuitarProv.GetGuitarSkin(mGuitar, 0) : Symbol();
    mGuitarist = nullptr;
}

// The type is set before InitData so that the new list is built for it.
void PlayerConfig::RebuildGuitars(Symbol type) {
    mGuitarProv.SetType(type);
    mGuitarProv.InitData();
}

// The current guitar is kept if the new list has it; otherwise the first one replaces it.
void PlayerConfig::UseGuitarList(Symbol type) {
    RebuildGuitars(type);
    ValidateGuitar();
}

DataNode PlayerConfig::Handle(DataArray *msg, bool warn) {
    static Symbol get_difficulty("get_difficulty"), get_difficulty_sym("get_difficulty_sym"),
        set_difficulty("set_difficulty"), get_track_type("get_track_type"), get_track_sym("get_track_sym"),
        set_track_type("set_track_type"), get_character("get_character"),
        get_character_outfit("get_character_outfit"), get_outfit_index("get_outfit_index"),
        set_outfit_index("set_outfit_index"), set_character("set_character"), get_guitar("get_guitar"),
        get_guitar_desc("get_guitar_desc"), set_guitar("set_guitar"), set_guitar_index("set_guitar_index"),
        get_guitar_skin("get_guitar_skin"), get_guitar_skin_desc("get_guitar_skin_desc"),
        get_num_skins("get_num_skins"), get_total_num_skins("get_total_num_skins");
    Symbol m = msg->Sym(1);
    if (m == get_difficulty) return DataNode((int)mDifficulty);
    if (m == get_difficulty_sym) return DataNode(GetDifficultySym());
    if (m == set_difficulty || m == set_track_type) {
        // The argument is evaluated, so a script can pass a number, a symbol or an expression
        // yielding one. The answer is 1 even if the value was refused; the failure is reported
        // separately.
        DataNode arg = msg->Evaluate(2);
        bool diff = m == set_difficulty;
        if (arg.Type() == kDataInt) {
            if (diff) SetDifficulty((Difficulty)arg.Int());
            else SetTrackType(arg.Int());
        } else if (arg.Type() == kDataSymbol) {
            if (diff) SetDifficulty(arg.Sym());
            else SetTrackType(arg.Sym());
        } else {
            ORV_FAIL(diff ? "bad difficulty arg" : "bad track arg");
        }
        return DataNode(1);
    }
    if (m == get_track_type) return DataNode(mTrackType);
    if (m == get_track_sym) return DataNode(GetTrackSym());
    if (m == get_character) return DataNode(mCharacter);
    if (m == get_character_outfit) return DataNode(mOutfit);
    if (m == get_outfit_index) {
        int index = 0;
        CharacterOfOutfit(mOutfit, index);
        return DataNode(index);
    }
    if (m == set_outfit_index) {
        // The index is brought into range by GetOutfit. The guitar list is not rebuilt here.
        SetCharacter(GetOutfit(mCharacter, msg->Int(2)), false);
        return DataNode(mOutfit);
    }
    if (m == set_character) {
        // The fourth node is an optional flag asking for the guitars to be rebuilt and checked;
        // without it they are left alone.
        SetCharacter(msg->Sym(2), msg->Size() == 4 && msg->Int(3) > 0);
        return DataNode(0);
    }
    if (m == get_guitar) return DataNode(GetGuitar());
    if (m == get_guitar_desc) return DataNode(GetGuitarDesc(msg->Sym(2)));
    if (m == set_guitar) {
        SetGuitar(msg->Sym(2), msg->Sym(3));
        return DataNode(0);
    }
    if (m == set_guitar_index) {
        // The skin "default" makes SetGuitar pick the guitar's first skin.
        SetGuitar(mGuitarProv.GetGuitar(msg->Int(2)), Symbol("default"));
        return DataNode(0);
    }
    if (m == get_guitar_skin) return DataNode(GetGuitarSkin());
    if (m == get_guitar_skin_desc) return DataNode(GetGuitarSkinDesc(msg->Sym(2)));
    if (m == get_num_skins) return DataNode(mGuitarProv.NumSkinElements(mGuitar));
    if (m == get_total_num_skins) return DataNode(mGuitarProv.TotalNumSkinElements(mGuitar));
    DataNode r = Orv::Object::Handle(msg, false);
    if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
    return r;
}

bool PlayerConfig::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol autoplay("autoplay");
    if (path->Sym(0) == autoplay) return PropSync(mAutoplay, val, path, 1, op);
    return Orv::Object::SyncProperty(path, val, op);
}

Symbol PlayerConfig::GetDifficultySym() const {
    DataArray *symbols = Macro("DIFF_SYMBOLS");
    // A macro shorter than the enum gives a null symbol instead of a read past its end.
    return symbols && mDifficulty < symbols->Size() ? symbols->Sym(mDifficulty) : Symbol();
}

void PlayerConfig::SetDifficulty(Difficulty d) {
    // Checked in every configuration: scripts set it.
    if (!ORV_CHECK_MSG((0) <= (int)(d) && (int)(d) < (kNumDifficulties), "( 0) <= (d) && (d) < ( kNumDifficulties)")) return;
    mDifficulty = d;
}

void PlayerConfig::SetDifficulty(Symbol d) {
    int i = IndexIn(Macro("DIFF_SYMBOLS"), d);
    if (i < 0) {
        ORV_FAIL("unknown difficulty %s", d);
        return;
    }
    SetDifficulty((Difficulty)i);
}

void PlayerConfig::SetTrackType(TrackType t) {
    if (!ORV_CHECK_MSG((0) <= (t) && (t) < (kNumTrackTypes), "( 0) <= (t) && (t) < ( kNumTrackTypes)")) return;
    mTrackType = t;
}

void PlayerConfig::SetTrackType(Symbol track) {
    int i = IndexIn(Macro("TRACK_SYMBOLS"), track);
    if (i < 0) {
        ORV_FAIL("unknown track %s", track);
        return;
    }
    SetTrackType(i);
}

Symbol PlayerConfig::GetTrackSym() const {
    DataArray *symbols = Macro("TRACK_SYMBOLS");
    return symbols && mTrackType < symbols->Size() ? symbols->Sym(mTrackType) : Symbol();
}

// Searches the characters in order and returns the first that lists the outfit. Node 0 of an entry
// is the character's name, so an outfit at node 2 has index 1. If none has it, a failed check is
// raised, the index is 0 and the result is a null symbol.
Symbol PlayerConfig::CharacterOfOutfit(Symbol outfit, int &index) {
    index = 0;
    DataArray *chars = Characters();
    for (int c = 1; chars && c < chars->Size(); c++) {
        if (chars->Node(c).Type() != kDataArray) continue;
        DataArray *entry = chars->Array(c);
        for (int o = 1; o < entry->Size(); o++) {
            if (OutfitSym(entry, o) == outfit) {
                index = o - 1;
                return entry->Sym(0);
            }
        }
    }
    ORV_CHECK(false);
    return Symbol();
}

// An index out of range takes the nearest outfit: with three outfits the entry has 4 nodes, so
// index 5 gives node 3 and index -2 gives node 1. A character without outfits gives a null symbol.
Symbol PlayerConfig::GetOutfit(Symbol character, int index) {
    DataArray *entry = CharacterEntry(character);
    if (!entry) {
        ORV_CHECK(false);
        return Symbol();
    }
    if (entry->Size() < 2) return Symbol();
    int at = index + 1;
    if (at < 1) at = 1;
    if (at >= entry->Size()) at = entry->Size() - 1;
    return OutfitSym(entry, at);
}

// Takes an outfit and derives the character from it. An unknown outfit is still stored, with a
// null character.
void PlayerConfig::SetCharacter(Symbol outfit, bool revalidate) {
    int index;
    mCharacter = CharacterOfOutfit(outfit, index);
    mOutfit = outfit;
    mGuitarProv.SetCharacter(mCharacter);
    if (revalidate) {
        RebuildGuitars();
        ValidateGuitar();
    }
}

Symbol PlayerConfig::GetGuitar() {
    ValidateGuitar();
    return mGuitar;
}

Symbol PlayerConfig::GetGuitarSkin() {
    ValidateGuitar();
    return mGuitarSkin;
}

Symbol PlayerConfig::GetGuitarDesc(Symbol guitar) { return Symbol(MakeString("%s_desc", guitar)); }

Symbol PlayerConfig::GetGuitarSkinDesc(Symbol skin) { return Symbol(MakeString("%s_desc", skin)); }

// Brings the choice back inside the provider's list. A guitar not in it is replaced by the first
// one with its first skin; a guitar that is in it but has an unknown skin keeps its place and gets
// its first skin. A guitar without skins ends with a null symbol.
void PlayerConfig::ValidateGuitar() {
    if (mGuitarProv.GetIndex(mGuitar) < 0) {
        mGuitar = mGuitarProv.GetGuitar(0);
        mGuitarSkin = mGuitarProv.NumSkinElements(mGuitar) > 0 ? mGuitarProv.GetGuitarSkin(mGuitar, 0) : Symbol();
    }
    if (mGuitarProv.GetSkinIndex(mGuitar, mGuitarSkin) == -1) {
        mGuitarSkin = mGuitarProv.NumSkinElements(mGuitar) > 0 ? mGuitarProv.GetGuitarSkin(mGuitar, 0) : Symbol();
    }
}

// Accepts a guitar found in the configuration, which is a wider test than the provider's list; one
// missing from that list is replaced at the next GetGuitar.
void PlayerConfig::SetGuitar(Symbol guitar, Symbol skin) {
    DataArray *guitars = SystemConfig()->FindArray("guitars", false);
    if (guitars && !guitar.Null() && guitars->FindArray(guitar, false)) {
        mGuitar = guitar;
        if (skin == Symbol("default")) {
            skin = mGuitarProv.NumSkinElements(mGuitar) > 0 ? mGuitarProv.GetGuitarSkin(mGuitar, 0) : Symbol();
        }
        // If the skin is refused the new guitar stays and the old skin symbol remains until
        // ValidateGuitar next looks at the pair.
        if (!ORV_CHECK(mGuitarProv.IsValidSkin(mGuitar, skin))) return;
        mGuitarSkin = skin;
        return;
    }
    // The old guitar is cleared so that validation picks from the list again. It runs before the
    // notice, which names the replacement.
    mGuitar = Symbol();
    ValidateGuitar();
    ORV_NOTIFY("%s not found, using %s with %s\n", guitar, mGuitar, mGuitarSkin);
}

void PlayerConfig::SetGuitarist(GuitarCharacter *c) { mGuitarist = c; }

Track *PlayerConfig::GetTrack() const {
    // One default Track is shared by every config without a track, so callers get a non-null
    // pointer. It must not be deleted, and changes made to it are seen by all of them.
    static Track *sNoTrack = new Track;
    return mTrack ? mTrack.Ptr() : sNoTrack;
}

void PlayerConfig::SetTrack(Track *t) { mTrack = t; }
void PlayerConfig::SetPlayer(Player *p) { mPlayer = p; }
void PlayerConfig::SetPlayerMatcher(PlayerMatcher *m) { mMatcher = m; }
