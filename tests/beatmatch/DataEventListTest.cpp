// Event lists: order, the play cursor and clearing.
#include "BeatMatchTestSupport.h"
#include "beatmatch/DataEventList.h"

TEST(DataEventListTest, PlaysEventsAsTimePasses) {
    DataEventList l;
    l.AddEvent(DataEvent(1, 2, DataNode(1)));
    l.AddEvent(DataEvent(2, 4, DataNode(2)));
    l.AddEvent(DataEvent(5, 5, DataNode(3)));
    // Nothing has started at 0.5, so the cursor stays and the first event is still next.
    EXPECT_EQ(l.NextEvent(0.5f), nullptr);
    EXPECT_EQ(l.NextEventTime(), 1);
    ASSERT_NE(l.NextEvent(1), nullptr);
    // By 10 the last two events have both started, but a call hands out one event and moves the
    // cursor by one.
    const DataEvent *e = l.NextEvent(10);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value.Int(), 2);
    // Inside an event, Reset makes it the next one.
    l.Reset(3);
    EXPECT_EQ(l.NextEvent(3)->value.Int(), 2);
    l.Reset(4.5f);
    EXPECT_EQ(l.NextIterator()->value.Int(), 3);
    EXPECT_EQ(l.NextEvent(5)->value.Int(), 3);
    // With the list played out, a huge time stands for "no next event".
    EXPECT_EQ(l.NextEventTime(), 1e30f);
    EXPECT_TRUE(l.NextIterator() == l.mEvents.end());
    l.Clear();
    // This early event is found only because Clear also rewinds the cursor.
    l.AddEvent(DataEvent(0, 1, DataNode(4)));
    EXPECT_EQ(l.NextEvent(0)->value.Int(), 4);
}

#ifdef ORV_DEBUG
TEST(DataEventListTest, OverlapsAreAssertions) {
    DataEventList l;
    EXPECT_FAILS_WITH(l.AddEvent(DataEvent(2, 1, DataNode(0))), "info.start <= info.end");
    l.AddEvent(DataEvent(1, 3, DataNode(0)));
    // An event may start exactly where the last one ends, but not before.
    EXPECT_FAILS_WITH(l.AddEvent(DataEvent(2, 4, DataNode(0))), "mEvents.back().end <= info.start");
}
#endif

TEST(DataEventListTest, EventsHoldTheirArrays) {
    DataArray *a = new DataArray(1);
    {
        DataEventList l;
        l.AddEvent(DataEvent(0, 1, DataNode(a, kDataArray)));
        // One reference is the test's, the other the stored event's. Compact must neither add nor
        // drop one.
        EXPECT_EQ(a->RefCount(), 2);
        l.Compact();
        EXPECT_EQ(a->RefCount(), 2);
    }
    EXPECT_EQ(a->RefCount(), 1);
    a->Release();
    SymbolVec v, w;
    v.push_back("a");
    w.push_back("b");
    v.Append(w);
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v[1], Symbol("b"));
}
