// dtatool run on the game's configuration: a script sets up the next song as the front end
// would, through the game configuration's verbs, and prints what the song screen would read.
#include "ToolTestSupport.h"

namespace {

class GameScriptTest : public ToolTest {};

} // namespace

TEST_F(GameScriptTest, AScriptSetsUpTheSongAndItsPlayers) {
    WriteText(Path("setup.dta"),
              "{gamecfg set mode quickplay}\n"
              "{gamecfg set_song demo}\n"
              "{gamecfg set_quickplay}\n"
              "{gamecfg set_num_players 2}\n"
              "{{gamecfg get_player_config 0} set_difficulty expert}\n"
              "{{gamecfg get_player_config 1} set_difficulty hard}\n"
              "{{gamecfg get_player_config 1} set_track_type bass}\n"
              "{print \"song \" {gamecfg get_song} \": \" {gamecfg get_song_text} \" in \" {gamecfg get_venue} \"\\n\"}\n"
              "{foreach_int $p 0 {gamecfg get_num_players}\n"
              "   {set $pc {gamecfg get_player_config $p}}\n"
              "   {print \"player \" $p \": \" {gamecfg get_track_sym $p} \" on \" {gamecfg get_difficulty_sym $p}\n"
              "      \", \" {$pc get_character_outfit} \" with \" {$pc get_guitar} \" (\" {$pc get_guitar_skin} \")\\n\"}}\n");
    ToolResult r = Run("dtatool", {"run", Path("setup.dta"), "--config", std::string(ORV_TEST_DATA_DIR) + "/config/kt2.dta"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("song demo: Demo Song in small_club\n"
                         "player 0: guitar on expert, axel_punk with flying_v (flying_v_default)\n"
                         "player 1: bass on hard, axel_punk with flying_v (flying_v_default)\n"),
              std::string::npos)
        << r.out;
}
