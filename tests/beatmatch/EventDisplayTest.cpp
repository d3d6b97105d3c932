// The event display: a strip of labelled boxes from the events not yet over, and the now mark.
#include "BeatMatchTestSupport.h"
#include "beatmatch/DataEventList.h"
#include "beatmatch/EventDisplay.h"
#include "math/Color.h"

namespace {

// The hooks are plain function pointers and cannot carry state, so the drawing log is a global
// that SetUp empties.
std::vector<std::string> gDrawn;

float ScreenWidth() { return 640; }
void DrawRect(float x, float y, float w, float h, const Orv::Color &c) {
    // The colour's parts are run together, so "001" is blue and "100" the red now mark.
    gDrawn.push_back(MakeString("rect %g %g %g %g %g%g%g", x, y, w, h, c.r, c.g, c.b));
}
void DrawString(const char *text, float x, float y, const Orv::Color &c) {
    gDrawn.push_back(MakeString("text %s %g %g", text, x, y));
}

class EventDisplayTest : public BeatMatchTest {
protected:
    void SetUp() override {
        BeatMatchTest::SetUp();
        // The hooks are global, so the old ones are saved here and put back in TearDown.
        mOld = gEventDisplayHooks;
        gEventDisplayHooks = {ScreenWidth, DrawRect, DrawString};
        gDrawn.clear();
    }
    void TearDown() override {
        gEventDisplayHooks = mOld;
        BeatMatchTest::TearDown();
    }
    EventDisplayHooks mOld;
};

} // namespace

TEST_F(EventDisplayTest, DrawsTheEventsNotOverUpToTheScreensEdge) {
    DataEventList list;
    list.AddEvent(DataEvent(0, 1, DataNode(Symbol("a"))));
    list.AddEvent(DataEvent(1, 2, DataNode(Symbol("b"))));
    list.AddEvent(DataEvent(2, 5, DataNode(Symbol("c"))));
    list.AddEvent(DataEvent(5, 6, DataNode(Symbol("d"))));
    list.SetCurIndex(2);
    // 200 pixels a unit from 5 pixels in: the screen shows 3.2 units after now.
    EXPECT_EQ(DisplayEvents(&list, 100, 1.5f), 86);
    EXPECT_EQ(gDrawn, (std::vector<std::string>{"rect -95 88 199 12 001", "text b -95 88", "rect 105 88 599 12 001",
                                                "text c 105 88", "rect 5 86 1 14 100"}));
}

TEST_F(EventDisplayTest, StartsAfterACurrentEventLongOver) {
    DataEventList list;
    list.AddEvent(DataEvent(0, 1, DataNode(Symbol("a"))));
    list.AddEvent(DataEvent(12, 14, DataNode(Symbol("b"))));
    // The current event ended at 1, so drawing begins with b at 5 + 2 * 200 = 405.
    EXPECT_EQ(DisplayEvents(&list, 50, 10), 36);
    EXPECT_EQ(gDrawn, (std::vector<std::string>{"rect 405 38 400 12 001", "text b 405 38", "rect 5 36 1 14 100"}));
    // Without a renderer nothing is drawn.
    gDrawn.clear();
    gEventDisplayHooks = {nullptr, nullptr, nullptr};
    // The returned position does not depend on the hooks.
    EXPECT_EQ(DisplayEvents(&list, 50, 10), 36);
    EXPECT_TRUE(gDrawn.empty());
}
