#pragma once
// The career model's tests: the gameplay's configuration with a career mode, the tests' small
// career and a language file, read from a file as the game reads its configuration, and a
// career model over them.
#include "MetaTestSupport.h"
#include "game/meta/Campaign.h"
#include "game/play/PlayTestSupport.h"
#include "obj/Locale.h"


inline const char *kCareerLang = "(highscore_dummy_0 \"Ann\") (highscore_dummy_1 \"Bo\") (highscore_dummy_2 \"Cy\")"
                                 "(highscore_dummy_3 \"Di\") (highscore_dummy_4 \"Ed\")"
                                 "(status_progress \"%d of %d songs (%s)\") (no_progress \"Not started\")";

class CareerTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        UseCareer("", "");
    }
    void TearDown() override {
        mCampaign.reset();
        TheLocale.Terminate();
        PlayTest::TearDown();
    }
    // The career with one piece of its text replaced, and a new career model over it.
    void UseCareer(const char *from, const char *to) {
        mCampaign.reset();
        TheLocale.Terminate();
        std::string career = kMetaCampaign;
        if (*from) {
            size_t at = career.find(from);
            ASSERT_NE(at, std::string::npos) << from;
            career.replace(at, strlen(from), to);
        }
        std::string text = MatcherConfig(kPlayBeatmatcher) + kPlaySections;
        text.replace(text.find("(quickplay)"), 11, "(quickplay) (career) (attract)");
        mDir.Write("config/lang/career.dta", std::string(kCareerLang) + mExtraLang);
        mDir.Write("config/root.dta", "(locale lang/career.dta)" + text + career + mExtraConfig);
        ArrayRef root(DataReadFile("config/root.dta"));
        ASSERT_TRUE(root.Get());
        SetSystemConfig(root.Get());
        TheLocale.Init();
        SetMode("career");
        mCampaign.reset(new Campaign);
    }
    DataNode Msg(const char *text) { return mCampaign->Handle(Parse(text)->Array(0), true); }
    void Configure(const char *mode, Difficulty d, const char *song) {
        SetMode(mode);
        TheGameConfig->GetPlayerConfig(0)->SetDifficulty(d);
        if (*song) {
            TheGameConfig->SetSongData(Symbol(song), Parse("(x)")->Array(0));
            TheGameConfig->SetVenue(mCampaign->Data().GetVenueForSong(Symbol(song)));
        }
    }
    std::string Names(const std::vector<DataArray *> &arrays) {
        std::string text;
        for (DataArray *a : arrays) text += std::string(text.empty() ? "" : " ") + a->Sym(0).Str();
        return text;
    }
    // Set before UseCareer: more of the language and of the configuration.
    std::string mExtraLang;
    std::string mExtraConfig;
    ScratchDir mDir{"campaign"};
    std::unique_ptr<Campaign> mCampaign;
};
