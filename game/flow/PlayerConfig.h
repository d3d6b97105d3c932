#pragma once
#include "game/play/Difficulty.h"
#include "obj/Object.h"
#include "obj/ObjRef_p.h"
#include "utl/Symbol.h"

class GuitarCharacter;
class Player;
class PlayerMatcher;
class Track;

// One player's choices for the song (difficulty, the part played, autoplay, the controller
// type) and the objects that stand for the player while it runs: the guitarist, the track, the
// gameplay player and its matcher, each set by what it points to. The front end's choices of
// character and guitar are the game flow's.
class PlayerConfig : public Orv::Object {
public:
    static const int kNumTrackTypes = 3;

    explicit PlayerConfig(int player);
    virtual ~PlayerConfig();
    virtual bool SyncProperty(DataArray *path, DataNode &val, PropOp op);

    int GetPlayerNum() const { return mPlayerNum; }
    Difficulty GetDifficulty() const { return mDifficulty; }
    void SetDifficulty(Difficulty d);
    // An index into the macro TRACK_SYMBOLS.
    int GetTrackType() const { return mTrackType; }
    void SetTrackType(int t);
    void SetTrackType(Symbol track);
    Symbol GetTrackSym() const;
    // The track type back to its default.
    void Reset() { mTrackType = 2; }
    bool GetAutoplay() const { return mAutoplay; }
    void SetAutoplay(bool on) { mAutoplay = on; }
    // The beat-match controller type of the player's pad.
    Symbol GetController() const { return mController; }
    void SetController(Symbol type) { mController = type; }

    // The character and outfit, the guitar and skin the player chose in the front end.
    Symbol GetCharacter() const { return mCharacter; }
    Symbol GetOutfit() const { return mOutfit; }
    // The character is the `characters` entry holding the outfit.
    void SetCharacter(Symbol outfit, bool revalidate);
    Symbol GetGuitar() const { return mGuitar; }
    Symbol GetGuitarSkin() const { return mGuitarSkin; }
    void SetGuitar(Symbol guitar, Symbol skin);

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
    int mPlayerNum;
    Difficulty mDifficulty;
    int mTrackType;
    bool mAutoplay;
    Symbol mController;
    Symbol mCharacter;
    Symbol mOutfit;
    Symbol mGuitar;
    Symbol mGuitarSkin;
    ObjPtr<GuitarCharacter> mGuitarist;
    ObjPtr<Track> mTrack;
    ObjPtr<Player> mPlayer;
    ObjPtr<PlayerMatcher> mMatcher;
};
