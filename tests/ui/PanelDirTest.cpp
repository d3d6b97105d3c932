/*
 * Checks a panel directory's saved form, the camera and environment it draws with, the triggers it
 * sends on entry and exit, and its script messages. The fixture keeps root directories in mDirs
 * and deletes whatever is still listed at teardown, so a test that deletes one itself must take it
 * off the list first. Record builds the bytes by hand and Load runs them through PreLoad and
 * PostLoad; the round trip then feeds Save's output back through the same two calls. The drawing
 * and trigger tests read logs, which they empty before the step being checked.
 */
#include "UITestSupport.h"
#include "utl/MemStream.h"

namespace {

typedef std::vector<std::string> Lines;

class PanelDirTest : public UITest {
protected:
    // A panel directory that is the root of its own file, as a loaded one is.
    PanelDir *RootDir(const char *name) {
        PanelDir *d = new PanelDir;
        d->SetName(name, d);
        mDirs.push_back(d);
        return d;
    }
    void TearDown() override {
        // The directories go first, while what the base fixture set up is still there.
        for (PanelDir *d : mDirs) delete d;
        UITest::TearDown();
    }
    // The record: the revision, an empty renderer directory's record, then what the revision
    // holds.
    std::string Record(int rev, bool root, const char *cam, const char *event) {
        RndDir plain;
        MemStream dirRecord;
        plain.Save(dirRecord);
        MemStream s;
        s << rev;
        std::string out((const char *)s.Buffer(), s.Tell());
        out.append((const char *)dirRecord.Buffer(), dirRecord.Tell());
        MemStream tail;
        // A revision 1 root ends with the camera name, a revision 2 root with the camera name and
        // then the event. The order matters, as the reader takes them in sequence.
        if (root && rev >= 1) tail << cam;
        if (root && rev >= 2) tail << event;
        out.append((const char *)tail.Buffer(), tail.Tell());
        return out;
    }
    void Load(PanelDir *d, const std::string &bytes, bool &wholeRead) {
        MemStream s;
        s.Write(bytes.data(), (int)bytes.size());
        s.Seek(0, BinStream::kSeekBegin);
        d->PreLoad(s);
        d->PostLoad(s);
        // A reader that stops early, for example before the event of a revision 2 root, leaves
        // Tell() short of the size.
        wholeRead = s.Tell() == (int)bytes.size();
    }
    std::vector<PanelDir *> mDirs;
};

TEST_F(PanelDirTest, RecordsOfEachRevisionRootAndNested) {
    // Where the record holds no event, the row expects ui_enter. The revision 2 roots carry
    // focus_in instead, so an event that was skipped can't pass for one that was read.
    const struct {
        int rev;
        bool root;
        const char *cam;
        const char *event;
    } kCases[] = {
        {0, true, "", "ui_enter"},
        {1, true, "view.cam", "ui_enter"},
        {2, true, "view.cam", "focus_in"},
        {2, true, "", "focus_in"},
        // Inside another file neither field is there, whatever the revision.
        {2, false, "", "ui_enter"},
        {1, false, "", "ui_enter"},
    };
    PanelDir *outer = RootDir("outer");
    for (const auto &c : kCases) {
        SCOPED_TRACE(std::to_string(c.rev) + (c.root ? " root" : " nested"));
        PanelDir *d;
        if (c.root) {
            d = RootDir("d");
        } else {
            d = new PanelDir;
            d->SetName("nested", outer);
        }
        // The camera has to exist before Load, so that the name in the record can be resolved. It
        // is there in every row, so a null Cam() means the record named none.
        RndCam *cam = Orv::Object::New<RndCam>();
        cam->SetName("view.cam", c.root ? d : outer);
        bool whole = false;
        Load(d, Record(c.rev, c.root, c.cam, c.event), whole);
        EXPECT_TRUE(whole);
        EXPECT_EQ(d->Cam(), *c.cam ? cam : nullptr);
        EXPECT_EQ(d->TestEvent(), Symbol(c.event));
        // What it saves reads back the same, at the current revision.
        MemStream s;
        d->Save(s);
        PanelDir *back = c.root ? RootDir("back") : new PanelDir;
        if (!c.root) back->SetName("nested_back", outer);
        s.Seek(0, BinStream::kSeekBegin);
        {
            // The camera is named from the other directory: not found there.
            NoticeCatcher notices;
            back->PreLoad(s);
            back->PostLoad(s);
        }
        EXPECT_TRUE(s.Eof());
        EXPECT_EQ(back->TestEvent(), d->TestEvent());
        if (c.root) {
            // The list is now outer, d, back. Both entries come off the end before their
            // directories are deleted; left in place, TearDown would delete them a second time.
            mDirs.pop_back();
            delete back;
            mDirs.pop_back();
            delete d;
        } else {
            delete back;
            delete d;
            // This camera was named into outer, which lives on into the next row, where another
            // view.cam is named there.
            delete cam;
        }
    }
}

TEST_F(PanelDirTest, ItDrawsThroughItsOwnCameraOrTheUIOneUnderTheUIEnvironment) {
    PanelDir *d = RootDir("d");
    TestDraw *draw = new TestDraw;
    draw->SetName("thing", d);
    TakeLog();
    d->DrawShowing(RndDrawable::kDrawNormal);
    Lines log = TakeLog();
    // An assert, because the next two lines index the log. The camera line is expected before the
    // environment line.
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], "cam \"[ui.cam]\"");
    EXPECT_EQ(log[1], "env \"\"");
    // Selected already: not again.
    d->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_TRUE(Starting(TakeLog(), "cam").empty());
    RndCam *own = Orv::Object::New<RndCam>();
    own->SetName("own.cam", d);
    d->SetCam(own);
    d->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_EQ(Starting(TakeLog(), "cam"), (Lines{"cam \"own.cam\""}));
    // In the editor the current camera stays.
    TheLoadMgr.SetEditMode(true);
    d->DrawShowing(RndDrawable::kDrawNormal);
    // Edit mode is global state, so it is switched back before anything is checked.
    TheLoadMgr.SetEditMode(false);
    EXPECT_TRUE(Starting(TakeLog(), "cam").empty());
    // The directory still refers to this camera; deleting it must clear that reference rather than
    // leave it dangling.
    delete own;
    EXPECT_EQ(d->Cam(), nullptr);
}

TEST_F(PanelDirTest, EnterAndExitSendTheTriggersPairedWithTheWentBackFlag) {
    PanelDir *d = RootDir("d");
    d->SetType(Symbol("triggers"));
    UIScreen *s = Make<UIScreen>("s");
    s->SetTypeDef(nullptr);
    // The second message of each pair runs opposite to the flag: back false gives ui_enter_back,
    // back true gives ui_enter_forward, and likewise on exit.
    const struct {
        bool back;
        Lines log;
    } kCases[] = {
        {false, {"d ui_enter", "d ui_enter_back", "d ui_exit", "d ui_exit_back"}},
        {true, {"d ui_enter", "d ui_enter_forward", "d ui_exit", "d ui_exit_forward"}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.back);
        TheUI.GotoScreen(s, true, c.back);
        Settle();
        EXPECT_EQ(TheUI.WentBack(), c.back);
        // Drops what the screen change itself logged, so that only Enter and Exit are compared.
        TakeScriptLog();
        d->Enter();
        d->Exit();
        EXPECT_EQ(TakeScriptLog(), c.log);
    }
}

TEST_F(PanelDirTest, MessagesAndProperties) {
    PanelDir *d = RootDir("d");
    {
        NoticeCatcher notices;
        // Called without its argument, the handler gives back 0 and leaves one notice instead of
        // stopping the script.
        EXPECT_EQ(Send(d, "(disable)").Int(), 0);
        ASSERT_EQ(notices.Notices().size(), 1u);
        EXPECT_NE(notices.Notices()[0].find("wrong number of args to PanelDir disable"), std::string::npos);
    }
    EXPECT_STREQ(Send(d, "(focus_name)").Str(), "");
    EXPECT_EQ(Send(d, "(set test_event focus_in)").Type(), kDataInt);
    EXPECT_EQ(d->TestEvent(), Symbol("focus_in"));
    EXPECT_EQ(d->Property(Symbol("test_event"))->Sym(), Symbol("focus_in"));
    RndCam *cam = Orv::Object::New<RndCam>();
    // Named in Main(), not in d, so the script's c.cam has to be found outside the directory being
    // set.
    cam->SetName("c.cam", Main());
    Send(d, "(set cam c.cam)");
    EXPECT_EQ(d->Cam(), cam);
    EXPECT_EQ(d->Property(Symbol("cam"))->GetObj(), cam);
    delete cam;
}

} // namespace
