#pragma once
#include <vector>

class GameConfig;
class Performer;
class Player;
struct StarPowerPool;

// The performers of one song: a player per player number, and with the mode's
// `shared_star_meter` the band, whose players share one star-power pool. Each player is stored
// in its player configuration.
class PerformerGroup {
public:
    explicit PerformerGroup(GameConfig &config);
    ~PerformerGroup();
    PerformerGroup(const PerformerGroup &) = delete;
    PerformerGroup &operator=(const PerformerGroup &) = delete;

    Performer *GetBand() const { return mBand; }
    Player *GetPlayer(int player) const;
    int NumPlayers() const { return (int)mPlayers.size(); }
    // What the HUD shows: the band when there is one, else player 0.
    Performer *MainPerformer() const;

private:
    Performer *mBand;
    std::vector<Player *> mPlayers;
    StarPowerPool *mSharedPool;
};
