// The player's script messages.
#include "game/flow/GameConfig.h"
#include "game/play/Player.h"
#include "game/flow/PlayerConfig.h"
#include "game/play/PlayerMatcher.h"
#include "game/play/SongDBInterface.h"
#include "game/play/StarPower.h"
#include "game/track/Track.h"
#include "os/Debug.h"
#include <cmath>

// Answers script messages sent to a player by comparing the selector with a fixed list of symbols.
// Queries return a value read from the player, its star power, its statistics, its configuration
// or the song database; commands change the player or its star power and return 0. A selector that
// matches nothing here goes to Performer and then to MsgSource, so a name handled here hides the
// same name in those two. Nothing is stored between calls except the static symbols, which are
// built on the first call.
DataNode Player::Handle(DataArray *msg, bool warn) {
    static Symbol set_whammystarpowerenabled("set_whammystarpowerenabled"),
        set_mercuryswitchenabled("set_mercuryswitchenabled"), star_power_ready("star_power_ready"),
        in_star_mode("in_star_mode"), score("score"), percent_hit("percent_hit"), doing_badly("doing_badly"),
        fill_star_power("fill_star_power"), empty_star_power("empty_star_power"), set_star_power("set_star_power"),
        set_star_power_deploy_rate("set_star_power_deploy_rate"),
        set_star_power_phrase_boost("set_star_power_phrase_boost"), on_downbeat("on_downbeat"),
        on_game_over("on_game_over"), track("track"), player_matcher("player_matcher"), gems_hit("gems_hit"),
        gems_passed("gems_passed"), gems_total("gems_total"), avg_multiplier("avg_multiplier"),
        sp_phrases("sp_phrases"), sp_points_percent("sp_points_percent"), sp_usages("sp_usages"),
        lead_time_sec("lead_time_sec"), won("won");
    // The selector sits at index 1 of the message, so a command's argument is read from index 2.
    Symbol m = msg->Sym(1);
    if (m == set_whammystarpowerenabled) {
        SetWhammyStarPowerEnabled(msg->Int(2) > 0);
        return DataNode(0);
    }
    if (m == set_mercuryswitchenabled) {
        SetMercurySwitchEnabled(msg->Int(2) > 0);
        return DataNode(0);
    }
    if (m == star_power_ready) return DataNode(mStarPower->IsReady() ? 1 : 0);
    if (m == in_star_mode) return DataNode(mStarPower->IsUsing() ? 1 : 0);
    if (m == score) return DataNode(GetScore());
    if (m == percent_hit) return DataNode(GetPercentHit());
    if (m == doing_badly) return DataNode(IsDoingBadly() ? 1 : 0);
    if (m == fill_star_power) {
        mStarPower->SetValue(1.0f);
        return DataNode(0);
    }
    if (m == empty_star_power) {
        mStarPower->SetValue(0.0f);
        return DataNode(0);
    }
    if (m == set_star_power) {
        mStarPower->SetValue(msg->Float(2));
        return DataNode(0);
    }
    if (m == set_star_power_deploy_rate) {
        mStarPower->SetDeployRate(msg->Float(2));
        return DataNode(0);
    }
    if (m == set_star_power_phrase_boost) {
        mStarPower->SetPhraseBoost(msg->Float(2));
        return DataNode(0);
    }
    if (m == on_downbeat) {
        OnDownbeat();
        return DataNode(0);
    }
    if (m == on_game_over) {
        OnGameOver();
        return DataNode(0);
    }
    if (m == track) {
        PlayerConfig *pc = TheGameConfig->GetPlayerConfig(mPlayerNum);
        // A player without a track yields a null object, so scripts have to test the result before
        // using it.
        return DataNode(pc->HasTrack() ? static_cast<Orv::Object *>(pc->GetTrack()) : nullptr);
    }
    if (m == player_matcher)
        return DataNode(static_cast<Orv::Object *>(TheGameConfig->GetPlayerConfig(mPlayerNum)->GetPlayerMatcher()));
    if (m == gems_hit) return DataNode(mGemsHit);
    if (m == gems_passed) return DataNode(mGemsPassed);
    if (m == gems_total) return DataNode(TheSongDB->GetTotalGems(mTrack, mPlayerNum));
    if (m == avg_multiplier) return DataNode(GetAvgMultiplier());
    // Sent as text in the form captured/seen, such as "3/5", not as a number.
    if (m == sp_phrases)
        return DataNode(MakeString("%d/%d", mStarPower->GetPhrasesCaptured(), mStarPower->GetPhrasesSeen()));
    if (m == sp_points_percent) {
        int s = GetScore();
        // The points are floored to an int before the multiplication, and the division drops the
        // remainder: 1234.7 points of a score of 5000 give 123400 / 5000 = 24. A score of 0
        // returns 0 instead of dividing by it.
        return DataNode(s != 0 ? (int)std::floor(mStats.mStarPowerPoints) * 100 / s : 0);
    }
    if (m == sp_usages) return DataNode(mStats.mStarPowerUsages);
    if (m == lead_time_sec) return DataNode(mStats.mLeadTime);
    if (m == won) return DataNode(Won() ? 1 : 0);

    // The base classes are asked with warnings off, because an unhandled result from the first is
    // not final while the second has still to be tried.
    DataNode r = Performer::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = MsgSource::Handle(msg, false);
#ifdef ORV_DEBUG
    // Only a debug build reports the message, and only once both bases have refused it and the
    // caller asked for warnings.
    if (r.Type() == kDataUnhandled && warn) TheDebug.Notify(MakeString("Unhandled msg: %s", m));
#endif
    return r;
}
