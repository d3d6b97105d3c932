// The help bar: the layout of its icons and labels from the start and strum markers, the same
// token kept, entries past the labels made skipped, and drawing only on the screens that hold
// it, last, and never during a screen change.
#include "game/meta/HelpBarPanel.h"
#include "game/meta/KTScreen.h"
#include "obj/Locale.h"
#include "obj/SystemConfig.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/Mesh.h"
#include "render/Text.h"
#include "ui/PanelDir.h"
#include "ui/UITestSupport.h"

namespace {

class HelpBarTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The bar's words: a language file the configuration's locale names.
        mkdir("cfg", 0777);
        WriteFile("cfg/lang.dta", "(select \"Select\") (back \"Back\") (pause \"Pause\") (strum_it \"Strum\") "
                                  "(x1 \"One\") (x2 \"Two\") (x3 \"Three\") (x4 \"Four\") (x5 \"Five\")");
        WriteFile("cfg/loc.dta", "(locale lang.dta)");
        ArrayRef loc(DataReadFile("cfg/loc.dta"));
        ASSERT_TRUE(loc.Get());
        SystemConfig()->Insert(SystemConfig()->Size(), DataNode(loc->Array(0), kDataArray));
        TheLocale.Init();
        mDir = new PanelDir;
        mDir->SetName("helpbar_dir", mDir);
        RndMat *fontMat = Orv::Object::New<RndMat>();
        fontMat->SetName("font.mat", mDir);
        RndFont *font = Orv::Object::New<RndFont>();
        font->SetName("help.font", mDir);
        font->SetMat(fontMat);
        font->SetMonospace(true);
        RndText *text = Orv::Object::New<RndText>();
        text->SetName("help_bar.txt", mDir);
        text->SetFont(font);
        text->SetText("template");
        for (const char *m : {"help_bar.mesh", "help_bar_strum.mesh", "help_box_mid.mesh", "help_box_left.mesh",
                              "help_box_right.mesh", "help_bar_starting.mesh", "help_bar_strumbar.mesh"})
            Square(m, mDir, 5);
        for (const char *m : {"hb_fret1.mat", "hb_fret2.mat", "hb_start.mat", "hb_strum.mat"})
            Orv::Object::New<RndMat>()->SetName(m, mDir);
        mDir->Find<RndMesh>("help_bar_starting.mesh")->LocalXfm().v = Vector3(-200, 0, -180);
        mDir->Find<RndMesh>("help_bar_strumbar.mesh")->LocalXfm().v = Vector3(100, 0, -180);
        // Loaded without a file of its own: its scene is the directory above.
        mBar = new HelpBarPanel;
        mBar->Load();
        mBar->UIPanel::FinishLoad();
        mBar->SetUp(mDir);
    }
    void TearDown() override {
        TheLocale.Terminate();
        mBar->Unload();
        delete mBar;
        delete mDir;
        UITest::TearDown();
    }
    static void WriteFile(const char *path, const std::string &text) {
        FILE *f = fopen(path, "wb");
        ASSERT_TRUE(f) << path;
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    float X(size_t i) {
        const std::vector<HelpBarElement *> &shown = mBar->Shown();
        if (i >= shown.size()) return -1e9f;
        if (auto *l = dynamic_cast<LabelHBElement *>(shown[i])) return l->Text()->LocalXfm().v.x;
        return static_cast<ButtonHBElement *>(shown[i])->Mesh()->LocalXfm().v.x;
    }
    float LabelWidth(size_t i) { return mBar->Shown()[i]->Width(); }
    PanelDir *mDir;
    HelpBarPanel *mBar;
};

} // namespace

TEST_F(HelpBarTest, IconsAndLabelsFromTheMarkers) {
    mBar->Enter();
    mBar->SetDisplay(Parse("((fret1 select) (fret2 back))")->Array(0));
    ASSERT_EQ(mBar->Shown().size(), 4u);
    EXPECT_GT(LabelWidth(1), 0);
    EXPECT_FLOAT_EQ(X(0), -200);
    EXPECT_FLOAT_EQ(X(1), -200 + 40);
    EXPECT_FLOAT_EQ(X(2), -200 + 40 + 25 + LabelWidth(1));
    EXPECT_FLOAT_EQ(X(3), X(2) + 40);
    EXPECT_STREQ(static_cast<LabelHBElement *>(mBar->Shown()[1])->Text()->Text(), "Select");

    // A strum entry starts at its marker; what follows goes on from there.
    mBar->SetDisplay(Parse("((text pause) (strum strum_it) (start back))")->Array(0));
    ASSERT_EQ(mBar->Shown().size(), 5u);
    EXPECT_FLOAT_EQ(X(0), -200);
    EXPECT_FLOAT_EQ(X(1), 100);
    EXPECT_FLOAT_EQ(X(2), 100 + 80);
    EXPECT_FLOAT_EQ(X(3), 100 + 80 + 25 + LabelWidth(2));

    // Labels past the four made are skipped with a notice.
    NoticeCatcher notices;
    mBar->SetDisplay(Parse("((text x1) (text x2) (text x3) (text x4) (text x5))")->Array(0));
    EXPECT_EQ(mBar->Shown().size(), 4u);
    EXPECT_EQ(notices.Notices().size(), 1u);
    EXPECT_FAILS_WITH(mBar->SetDisplay(Parse("((fret9 back))")->Array(0)), "Unknown foo help bar element: fret9");
    EXPECT_FAILS_WITH(mBar->SetDisplay(Parse("((text no_such_token))")->Array(0)),
                      "Failed to localize help bar text: no_such_token");
}

TEST_F(HelpBarTest, DrawnLastOnItsScreensAndNeverDuringAChange) {
    auto Count = [](const std::vector<std::string> &log, const char *what) {
        int n = 0;
        for (const std::string &l : log) n += l.find(what) != std::string::npos;
        return n;
    };
    mBar->Enter();
    mBar->SetDisplay(Parse("((fret1 select) (text back))")->Array(0));
    TakeLog();
    mBar->DrawHelpBar();
    std::vector<std::string> log = TakeLog();
    // A button's box starts with a left cap; a label ends with a right cap.
    EXPECT_EQ(Count(log, "help_box_left.mesh"), 1);
    EXPECT_EQ(Count(log, "help_box_right.mesh"), 2);
    EXPECT_EQ(Count(log, "help_box_mid.mesh"), 3);
    mBar->SetDisplay(Parse("((text back))")->Array(0));
    mBar->DrawHelpBar();
    EXPECT_EQ(Count(TakeLog(), "help_box_left.mesh"), 0);

    // A screen draws the bar only when it drew the bar's panel: the mark of an earlier frame
    // does not count.
    KTScreen *with = UITest::Make<KTScreen>("with");
    with->SetTypeDef(Parse("((animate_transition 0))")->Array(0));
    KTScreen *without = UITest::Make<KTScreen>("without");
    without->SetTypeDef(Parse("((animate_transition 0))")->Array(0));
    mBar->Draw();
    without->Draw();
    EXPECT_EQ(Count(TakeLog(), "help_box"), 0);
    EXPECT_FALSE(mBar->NeedsDraw());
    TheUI.GotoScreen(without, false, false);
    Settle();
    TakeLog();
    // The panel's own Draw marks it; the screen draws the bar then.
    mBar->Draw();
    EXPECT_TRUE(mBar->NeedsDraw());
    mBar->DrawHelpBar();
    EXPECT_EQ(Count(TakeLog(), "help_box_mid.mesh"), 1);
    // During a screen change nothing.
    TheUI.GotoScreen(with, false, false);
    ASSERT_TRUE(TheUI.InTransition());
    mBar->DrawHelpBar();
    EXPECT_EQ(Count(TakeLog(), "help_box"), 0);
    Settle();
}
