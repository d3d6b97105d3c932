/*
 * Drives an on-screen editor for numeric parameters held in a script array, and reads the results
 * from the array, the editor's state and the overlay's text. The fixture opens the editor on one
 * shared array by sending it an edit message; scroll, inc and step then act on the current entry.
 * Increments write straight into that array, and the editor keeps a list of the changed entries
 * until print shows and empties it. Sending the same array again closes the editor, so the number
 * of Open calls in a test matters.
 */
#include "RndTestSupport.h"
#include "render/ParamEdit.h"

namespace {

class ParamEditTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        mEdit = dynamic_cast<ParamEdit *>(Main()->FindObject("paramedit", false));
        ASSERT_TRUE(mEdit);
        mOverlay = RndOverlay::Find(Symbol("paramedit"), true);
        // Node 0 is the title, so entries count from 1. Entries 3 and 5, the text and the enum,
        // are the ones that cannot be edited.
        mParams = Array("(tuning"
                        " (lives 5 (step 2.5) (range 0 6))"
                        " (speed 1.5 (step 0.5) (desc \"how fast\"))"
                        " (label \"text\")"
                        " (god 0 (type bool))"
                        " (mode 2 (type enum)))");
        // The lambda captures nothing, so it reaches the count through a static member. SetUp
        // resets that member because it outlives the fixture.
        DataRegisterFunc(Symbol("note_change"), [](DataArray *) {
            sCalls++;
            return DataNode(0);
        });
        sCalls = 0;
    }
    DataNode Msg(const char *text) { return Send(mEdit, text); }
    // (edit ARRAY [CALLBACK]) with the fixture's array.
    void Open(bool callback) {
        // The zeros only hold places: node 0 becomes the editor and node 2 the array itself, so
        // edits land in mParams and not in a parsed copy.
        DataArray *msg = Array(callback ? "(0 edit 0 {note_change})" : "(0 edit 0)");
        msg->Node(0) = DataNode(mEdit);
        msg->Node(2) = DataNode(mParams, kDataArray);
        mEdit->Handle(msg, true);
    }
    DataNode Value(int entry) { return mParams->Array(entry)->Node(1); }
    // Skips empty lines and gives the last one with text, or an empty string if there is none.
    std::string LastLine() {
        std::string last;
        for (const String &l : mOverlay->Lines())
            if (!l.empty()) last = l.c_str();
        return last;
    }

    ParamEdit *mEdit;
    RndOverlay *mOverlay;
    DataArray *mParams;
    static int sCalls;
};

int ParamEditTest::sCalls;

TEST_F(ParamEditTest, IncrementsHeldByTheirRangeAndKind) {
    Open(true);
    EXPECT_TRUE(mOverlay->Showing());
    EXPECT_EQ(mEdit->Item(), 1);
    EXPECT_EQ(mEdit->Step(), 2.5f);
    EXPECT_EQ(LastLine(), "tuning lives:5   (step 2.5)");
    // The cases build on one another. Lives goes 5 + 2 = 7, held to 6, and then down past 0, held
    // to 0. Speed goes 1.5 + 0.5 = 2 and then 2 - 3 * 0.5 = 0.5.
    struct Case {
        int item;
        const char *msg;
        DataNode want;
    } cases[] = {
        // 2.5 truncates to 2; the range stops at 6, and at 0 going down.
        {1, "(inc 1)", DataNode(6)},
        {1, "(inc -10)", DataNode(0)},
        {2, "(inc 1)", DataNode(2.0f)},
        {2, "(inc -3)", DataNode(0.5f)},
        // A flag toggles whatever the delta.
        {4, "(inc 5)", DataNode(1)},
        {4, "(inc -5)", DataNode(0)},
    };
    for (const Case &c : cases) {
        mEdit->SetItem(c.item);
        Msg(c.msg);
        // The type is compared too, because an integer entry must stay one although its step is
        // 2.5.
        EXPECT_EQ(Value(c.item).Type(), c.want.Type()) << c.msg;
        EXPECT_EQ(Value(c.item).Float(), c.want.Float()) << c.item << " " << c.msg;
    }
    EXPECT_EQ(sCalls, 6);
    mEdit->SetItem(4);
    EXPECT_EQ(LastLine(), "tuning god:false");
    mEdit->SetItem(2);
    EXPECT_EQ(LastLine(), "tuning speed:0.500   (step 0.5)    how fast");
    // Entries that are no numbers change nothing and call nothing.
    for (int item : {3, 5}) {
        mEdit->SetItem(item);
        Msg("(inc 1)");
    }
    EXPECT_EQ(LastLine(), "tuning mode: not a number");
    EXPECT_EQ(sCalls, 6);
    EXPECT_EQ(Value(5).Int(), 2);
    // Six increments touched entries 1, 2 and 4, and each is listed once.
    EXPECT_EQ(mEdit->Changed().size(), 3u);
}

TEST_F(ParamEditTest, StepsScaleAndClampByKind) {
    Open(false);
    // Factors multiply the entry's own step one message at a time. For speed, 0.5 * 0.5 * 0.5 =
    // 0.125; a further 0.001 would give 0.000125, which is held at 0.001. For lives, 2.5 * 0.1 =
    // 0.25 is raised to 1.
    struct Case {
        int item;
        std::vector<float> factors;
        float step;
    } cases[] = {
        {2, {0.5f, 0.5f}, 0.125f},
        {2, {0.5f, 0.5f, 0.001f}, 0.001f},
        {2, {1e9f}, 100000},
        // Integers step by at least 1.
        {1, {0.1f}, 1},
        {1, {0.4f, 2.5f}, 2.5f},
    };
    for (const Case &c : cases) {
        mEdit->SetItem(c.item);
        for (float f : c.factors) Msg(MakeString("(step %f)", f));
        EXPECT_FLOAT_EQ(mEdit->Step(), c.step) << c.item;
    }
    // Back to exactly 1 from a product within a millionth of it.
    mEdit->SetItem(3);
    Msg("(step 1.0000001)");
    EXPECT_EQ(mEdit->Step(), 1.0f);
}

TEST_F(ParamEditTest, ScrollingSkipsWhatCannotBeEditedAndWraps) {
    Open(false);
    struct Case {
        int delta;
        int item;
    } cases[] = {{1, 2}, {1, 4}, {1, 1}, {-1, 4}, {-1, 2}, {-1, 1}, {2, 1}};
    // The cases form one walk from entry 1. Going up skips 3, and 5 on the way back to 1; going
    // down visits 4, 2 and 1. The last delta of 2 meets 3 and 5, finds neither editable and ends
    // at 1.
    for (const Case &c : cases) {
        Msg(MakeString("(scroll %d)", c.delta));
        EXPECT_EQ(mEdit->Item(), c.item) << c.delta;
    }
    // Nothing else to rest on: steps of 2 from the first entry only wrap back to it, a delta of
    // 0 goes nowhere, and a single editable entry has no other; each ends where it began.
    Msg("(scroll 0)");
    EXPECT_EQ(mEdit->Item(), 1);
    DataArray *single = Array("(one (only 1) (name \"x\"))");
    DataArray *msg = Array("(0 edit 0)");
    msg->Node(0) = DataNode(mEdit);
    msg->Node(2) = DataNode(single, kDataArray);
    mEdit->Handle(msg, true);
    // The last delta is the largest 32-bit integer, where simply adding it to the entry number
    // would overflow.
    for (int delta : {1, -1, 7, 2147483647}) {
        Msg(MakeString("(scroll %d)", delta));
        EXPECT_EQ(mEdit->Item(), 1) << delta;
    }
}

TEST_F(ParamEditTest, EditTogglesAndPrintListsTheChanges) {
    Open(false);
    Msg("(inc 1)");
    // Lives is already at its limit of 6, so this second increment leaves the value alone, and the
    // entry is still printed once.
    Msg("(inc 1)");
    mEdit->SetItem(4);
    Msg("(inc 1)");
    CaptureDebug out;
    Msg("(print)");
    EXPECT_EQ(out.Text(), "\ntuning:\n   ( 'lives' 6 ( 'step' 2.50 ) ( 'range' 0 6 ) )\n   ( 'god' 1 ( 'type' 'bool' ) )\n");
    EXPECT_TRUE(mEdit->Changed().empty());

    // The same array closes the editor; while closed nothing changes.
    Open(false);
    EXPECT_EQ(std::string(mEdit->Title()), "Closed");
    EXPECT_EQ(mEdit->Params(), nullptr);
    EXPECT_FALSE(mOverlay->Showing());
    Msg("(inc 1)");
    Msg("(scroll 1)");
    Msg("(step 2)");
    // The flag is still 1 from before the closing.
    EXPECT_EQ(Value(4).Int(), 1);
    // Another array opens at its first entry.
    Open(false);
    EXPECT_EQ(mEdit->Item(), 1);
    EXPECT_EQ(std::string(mEdit->Title()), "tuning");
}

TEST_F(ParamEditTest, LongLinesAreCutToTheOverlaysLine) {
    // Both the name and the description are far longer than a line, so the cut falls inside the
    // name.
    std::string longName(600, 'n');
    DataArray *a = Array(("(t (" + longName + " 3 (desc \"" + std::string(600, 'd') + "\")))").c_str());
    DataArray *msg = Array("(0 edit 0)");
    msg->Node(0) = DataNode(mEdit);
    msg->Node(2) = DataNode(a, kDataArray);
    mEdit->Handle(msg, true);
    EXPECT_EQ(LastLine().size(), (size_t)ParamEdit::kLineSize - 1);
    // The front of the line is what survives: the title, a space and the start of the name.
    EXPECT_EQ(LastLine().compare(0, 3, "t n"), 0);
}

}
