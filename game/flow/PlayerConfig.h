#pragma once
#include "game/flow/GuitarChoice.h"
#include "game/play/Difficulty.h"
#include "obj/Object.h"
#include "obj/ObjRef_p.h"
#include "utl/Symbol.h"

class GuitarCharacter;
class Player;
class PlayerMatcher;
class Track;

// The track types: indices into the macro TRACK_SYMBOLS.
typedef int TrackType;

// One player's choices for the next song: difficulty, the part played, autoplay, the character
// and its outfit, the guitar and its skin, and the objects that stand for the player while the
// song runs (the guitarist, the track, the gameplay player and its matcher), each set by what
// it points to. The characters and their outfits are the configuration section `characters`,
// the guitars `guitars`.
class PlayerConfig : public Orv::Object {
public:
    static const int kNumTrackTypes = 3;

    explicit PlayerConfig(int player);
    PlayerConfig(const PlayerConfig &other);
    virtual ~PlayerConfig();
    virtual DataNode Handle(DataArray *msg, bool warn);
    virtual bool SyncProperty(DataArray *path, DataNode &val, PropOp op);

    // The first character and outfit, and the first guitar and skin they may play; the
    // difficulty stays.
    void Init();

    int GetPlayerNum() const { return mPlayerNum; }
    Difficulty GetDifficulty() const { return mDifficulty; }
    Symbol GetDifficultySym() const;
    void SetDifficulty(Difficulty d);
    void SetDifficulty(Symbol d);
    TrackType GetTrackType() const { return mTrackType; }
    void SetTrackType(TrackType t);
    void SetTrackType(Symbol track);
    Symbol GetTrackSym() const;
    // The track type back to its default.
    void Reset() { mTrackType = 2; }
    bool GetAutoplay() const { return mAutoplay; }
    void SetAutoplay(bool on) { mAutoplay = on; }
    // A beat-match controller type that overrides the one of the player's pad (tools and
    // headless runs, which have no pads); empty for the pad's.
    Symbol GetController() const { return mController; }
    void SetController(Symbol type) { mController = type; }

    Symbol GetCharacter() const { return mCharacter; }
    Symbol GetOutfit() const { return mOutfit; }
    // The outfit's character becomes the player's; with revalidate the guitar is checked
    // against the guitars that character may play.
    void SetCharacter(Symbol outfit, bool revalidate);
    // The character of an outfit, and the outfit's index among the character's outfits.
    static Symbol CharacterOfOutfit(Symbol outfit, int &index);
    // The character's outfit at index, its last past the end.
    static Symbol GetOutfit(Symbol character, int index);

    // The guitar and skin, first checked against the character's guitars.
    Symbol GetGuitar();
    Symbol GetGuitarSkin();
    static Symbol GetGuitarDesc(Symbol guitar);
    static Symbol GetGuitarSkinDesc(Symbol skin);
    GuitarChoice *GetGuitarProvider() { return &mGuitarProv; }
    // "default" as the skin is the guitar's first; a guitar the configuration lacks falls back
    // to the first the player may play.
    void SetGuitar(Symbol guitar, Symbol skin);
    void ValidateGuitar();
    // The list rebuilt for the instrument `type` ("guitar" or "bass"): a co-op bass player
    // chooses among basses. The guitar is validated against the new list.
    void UseGuitarList(Symbol type);

    GuitarCharacter *GetGuitarist() const { return mGuitarist; }
    void SetGuitarist(GuitarCharacter *c);
    // The player's note track; a track that shows nothing when there is none.
    Track *GetTrack() const;
    bool HasTrack() const { return mTrack.Ptr() != nullptr; }
    void SetTrack(Track *t);
    Player *GetPlayer() const { return mPlayer; }
    void SetPlayer(Player *p);
    PlayerMatcher *GetPlayerMatcher() const { return mMatcher; }
    void SetPlayerMatcher(PlayerMatcher *m);

private:
    void RebuildGuitars(Symbol type = Symbol("guitar"));

    int mPlayerNum;
    Difficulty mDifficulty;
    TrackType mTrackType;
    bool mAutoplay;
    Symbol mCharacter;
    Symbol mOutfit;
    Symbol mGuitar;
    Symbol mGuitarSkin;
    ObjPtr<GuitarCharacter> mGuitarist;
    GuitarChoice mGuitarProv;
    ObjPtr<Track> mTrack;
    ObjPtr<Player> mPlayer;
    ObjPtr<PlayerMatcher> mMatcher;
    Symbol mController;
};
