/*
 * Builds TheLocale from small language files in a scratch folder and checks lookups, an empty file
 * list and files that must stop the build. Configure writes a root configuration, reads it back
 * and installs it as the system configuration; Init then reads the language files it names.
 * Configure therefore has to come before Init, and a rebuild goes through Terminate and Init
 * again.
 */
#include "obj/ScriptTestSupport.h"
#include "os/System.h"
#include "obj/Locale.h"

namespace {

class LocaleTest : public ScriptTest {
protected:
    // The locale and the system configuration are global, so both are emptied before the base
    // class takes down its own part.
    void TearDown() override {
        TheLocale.Terminate();
        SetSystemConfig(nullptr);
        ScriptTest::TearDown();
    }
    // The configuration file names the language files relative to its own folder.
    void Configure(const char *localeArray) {
        mDir.Write("config/root.dta", localeArray);
        ArrayRef root(DataReadFile("config/root.dta"));
        // A failed assertion leaves just this function: the calling test would go on with the
        // configuration set before.
        ASSERT_TRUE(root.Get());
        SetSystemConfig(root.Get());
    }
    ScratchDir mDir{"locale"};
};

TEST_F(LocaleTest, TokensLocaliseThroughTheLanguageFiles) {
    EXPECT_STREQ(TheLocale.Localize(Symbol(), false), "");
    mDir.Write("config/lang/one.dta", "(yes \"Yes\") (no \"No\") (quit \"Quit\")");
    mDir.Write("config/lang/two.dta", "(play \"Play\") (song 'Song') (tip \"Tip\")\n(volume \"Volume\")");
    Configure("(locale lang/one.dta lang/two.dta)");
    TheLocale.Init();
    ASSERT_TRUE(TheLocale.Table());
    // Three entries from the first file and four from the second share one table, which carries
    // the first file's name.
    EXPECT_EQ(TheLocale.Table()->Size(), 7);
    EXPECT_EQ(TheLocale.Table()->NumSorted(), 7);
    EXPECT_EQ(TheLocale.NumFiles(), 2);
    EXPECT_STREQ(TheLocale.Table()->File().Str(), "lang/one.dta");

    struct Case {
        const char *token;
        const char *text;
    };
    // 'Song' is written in single quotes in its file and still serves as text. A null text marks a
    // token that must not be found.
    const Case cases[] = {{"yes", "Yes"}, {"quit", "Quit"}, {"song", "Song"}, {"volume", "Volume"},
                          {"missing", nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.token);
        const char *text = TheLocale.Localize(c.token, false);
        if (c.text) {
            EXPECT_STREQ(text, c.text);
        } else {
            EXPECT_EQ(text, nullptr);
        }
    }
    EXPECT_FAILS_WITH(TheLocale.Localize("missing", true), "Couldn't find 'missing' in array");

    // Rebuilt from the configuration, as a language change does.
    mDir.Write("config/lang/one.dta", "(yes \"Oui\")");
    TheLocale.Terminate();
    TheLocale.Init();
    EXPECT_STREQ(TheLocale.Localize("yes", false), "Oui");
}

TEST_F(LocaleTest, NoFilesGiveAnEmptyTable) {
    Configure("(locale)");
    TheLocale.Init();
    // An empty list still builds a table, so a lookup gives null instead of failing.
    ASSERT_TRUE(TheLocale.Table());
    EXPECT_EQ(TheLocale.Table()->Size(), 0);
    EXPECT_EQ(TheLocale.Table()->NumSorted(), 0);
    EXPECT_EQ(TheLocale.Localize("yes", false), nullptr);
}

TEST_F(LocaleTest, BadLanguageFilesStopTheBuild) {
    struct Case {
        const char *file;
        const char *message;
    };
    // A null file is one that is never written. Entries count from 0, so the stray string after
    // (yes "Yes") is entry 1.
    const Case cases[] = {
        {nullptr, "could not load language file config/lang/bad.dta"},
        {"(yes \"Yes\") \"stray text\"", "Language file config/lang/bad.dta: entry 1 is not (token text)"},
        {"(lonely)", "entry 0 is not (token text)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        // Drops the file of the previous case, so that each case sees just what it writes itself.
        remove("config/lang/bad.dta");
        if (c.file) mDir.Write("config/lang/bad.dta", c.file);
        Configure("(locale lang/bad.dta)");
        CaptureDebug quiet;
        EXPECT_FAILS_WITH(TheLocale.Init(), c.message);
        // A failed build leaves no table behind, not even one holding the good entries before the
        // bad one.
        EXPECT_EQ(TheLocale.Table(), nullptr);
    }
}

}
