/*
 * Gives tests a script environment whose system configuration is a small invented career, kept as
 * text in one string. The fixture parses and installs that text before each test and clears it
 * afterwards. A test that needs another career passes a whole text or swaps one piece of the
 * default, and both ways end in the same parse and install. The configuration is global, so the
 * one installed last is in force.
 */
#pragma once
// The career's tests: the script core with a small career configuration written by each test.
#include "obj/ScriptTestSupport.h"
#include "obj/SystemConfig.h"
#include "beatmatch/DataEventList.h"
#include <initializer_list>
#include <string>

// Keeps the order of the names and any duplicates.
inline SymbolVec Syms(std::initializer_list<const char *> names) {
    SymbolVec syms;
    for (const char *n : names) syms.push_back(Symbol(n));
    return syms;
}

// Six venues of five songs (the fifth the encore), two store songs, required songs and cash.
inline const char *kMetaCampaign = R"(
(campaign
   (order
      (v1 s11 s12 s13 s14 s15)
      (v2 s21 s22 s23 s24 s25)
      (v3 s31 s32 s33 s34 s35)
      (v4 s41 s42 s43 s44 s45)
      (v5 s51 s52 s53 s54 s55)
      (v6 s61 s62 s63 s64 s65))
   (required_songs (0 3 4) (1 3 4) (2 4 5) (3 4 5))
   (cash
      (starting 100)
      (star_awards (0 10 20 30) (1 20 40 60) (2 30 60 90) (3 40 80 120))
      (status_awards
         (0 100 200 300 400 500 600 700)
         (1 150 300 450 600 750 900 1050)
         (2 200 400 600 800 1000 1200 1400)
         (3 250 500 750 1000 1250 1500 1750)))
   (unlock_game_modes multi_coop multi_faceoff))
(store
   (song (st1 100) (st2 200))
   (guitar (flyer 300) (bass_shop 250))
   (skin (flyer_red 50))
   (character (axel 400))
   (outfit (grim_b 150))
   (video (vid1 75) (vid2 80)))
(guitars
   (plain (type guitar) (skins (plain_blue) (plain_red)))
   (flyer (type guitar) (skins (flyer_red)))
   (battleaxe (type guitar))
   (scythe (type guitar) (require tour_passed) (difficulty 3))
   (golden (type guitar) (require tour_5_star) (difficulty 3))
   (medium_prize (type guitar) (require tour_passed) (difficulty 1))
   (thumper (type bass) (require (songs 5) (stars 4)))
   (bass_shop (type bass)))
(characters (grim (grim_a) (grim_b)) (axel (axel_a) (axel_b)))
(venues (stone))
(songs
   (s11 (name "One")) (s12 (name "Two")) (s13 (name "Three")) (s14 (name "Four")) (s15 (name "Five"))
   (s21) (s22) (s23) (s24) (s25) (s31) (s32) (s33) (s34) (s35) (s41) (s42) (s43) (s44) (s45)
   (s51) (s52) (s53) (s54) (s55) (s61) (s62) (s63) (s64) (s65) (st1) (st2))
)";

class MetaTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        UseConfig(kMetaCampaign);
    }
    void TearDown() override {
        // Cleared before the script core is torn down, so the global configuration does not
        // outlast it.
        SetSystemConfig(nullptr);
        ScriptTest::TearDown();
    }
    void UseConfig(const std::string &text) {
        DataArray *config = DataReadString(text.c_str());
        SetSystemConfig(config);
        // Gives up the reference that came with the parsed array.
        config->Release();
    }
    // The career configuration with one piece of its text replaced.
    void UseConfigWith(const char *from, const char *to) {
        // Starts from the default text, so a second call drops the first one's change.
        std::string text = kMetaCampaign;
        size_t at = text.find(from);
        // Only the first match is replaced. If there is none, the assertion leaves this function
        // with the former configuration in place, and the calling test runs on.
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, strlen(from), to);
        UseConfig(text);
    }
};
