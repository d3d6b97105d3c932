// Messages built in code and message sources forwarding to their sinks.
#include "ObjectTestSupport.h"
#include "obj/Msg.h"

using MsgSourceTest = ObjectTest;

namespace {

// A sink that records node 1 as it reads during the call, and may act on the source then.
class ActingSink : public RecordingObj {
public:
    std::function<void()> mAction;
    virtual DataNode Handle(DataArray *msg, bool warn) {
        DataNode r = RecordingObj::Handle(msg, warn);
        if (mAction) mAction();
        return r;
    }
};

}

TEST_F(MsgSourceTest, MessageLayout) {
    Message m("button_down", DataNode(6), DataNode(1));
    DataArray *a = m;
    ASSERT_EQ(a->Size(), 4);
    EXPECT_EQ(a->Node(0).Int(), 0);
    EXPECT_STREQ(m.Type().Str(), "button_down");
    EXPECT_EQ(m.Arg(0).Int(), 6);
    EXPECT_EQ(m.Arg(1).Int(), 1);
    Message copy = m;
    EXPECT_EQ(copy.Data(), m.Data());
}

TEST_F(MsgSourceTest, SourcesForwardByEventAndRestoreTheMessage) {
    TestSource *src = Make<TestSource>("src");
    RecordingObj *all = Make<RecordingObj>("all");
    RecordingObj *press = Make<RecordingObj>("press");
    RecordingObj *both = Make<RecordingObj>("both");
    src->AddSink(all);
    src->AddSink(press, "button_down", "on_press");
    src->AddSink(both);
    src->AddSink(both, "button_down");

    Message m("button_down", DataNode(3));
    EXPECT_EQ(src->Handle(m, false).Type(), kDataUnhandled);
    EXPECT_EQ(all->mGot, (std::vector<std::string>{"button_down"}));
    EXPECT_EQ(press->mGot, (std::vector<std::string>{"on_press"}));
    // Adding for an event took it out of the all-messages list.
    EXPECT_EQ(both->mGot, (std::vector<std::string>{"button_down"}));
    EXPECT_STREQ(m.Type().Str(), "button_down");

    Message other("button_up");
    src->Handle(other, false);
    EXPECT_EQ(all->mGot.size(), 2u);
    EXPECT_EQ(press->mGot.size(), 1u);
}

TEST_F(MsgSourceTest, SinkOrderAndRegistration) {
    TestSource *src = Make<TestSource>("src");
    std::vector<std::string> order;
    struct Named : public RecordingObj {
        std::vector<std::string> *log;
        virtual DataNode Handle(DataArray *msg, bool warn) {
            log->push_back(Name());
            return DataNode(kDataUnhandled, 0);
        }
    };
    Named *first = Make<Named>("first");
    Named *second = Make<Named>("second");
    first->log = second->log = &order;
    src->AddSink(first, "go");
    src->AddSink(second, "go");
    src->AddSink(second, "go", "went");
    src->Export(Message("go"));
    // Newest first, and the second registration replaced the first.
    EXPECT_EQ(order, (std::vector<std::string>{"second", "first"}));
    EXPECT_EQ(second->Refs().size(), 1u);

    // Deleting a sink takes it out of every source.
    delete second;
    order.clear();
    src->Export(Message("go"));
    EXPECT_EQ(order, (std::vector<std::string>{"first"}));
}

TEST_F(MsgSourceTest, SinksMayChangeTheSourceDuringAnExport) {
    TestSource *src = Make<TestSource>("src");
    ActingSink *a = Make<ActingSink>("a");
    ActingSink *b = Make<ActingSink>("b");
    ActingSink *late = Make<ActingSink>("late");
    src->AddSink(b);
    src->AddSink(a);
    // a, called first, removes b and adds late: the export goes on over what was there.
    a->mAction = [&] {
        src->RemoveSink(b);
        src->AddSink(late);
    };
    src->Export(Message("tick"));
    EXPECT_EQ(a->mGot.size(), 1u);
    EXPECT_TRUE(b->mGot.empty());
    EXPECT_TRUE(late->mGot.empty());

    // A nested export of the same source erases nothing the outer walk still needs.
    bool nested = false;
    a->mAction = [&] {
        if (nested) return;
        nested = true;
        src->RemoveSink(late);
        src->Export(Message("tick"));
    };
    src->Export(Message("tick"));
    EXPECT_EQ(a->mGot.size(), 3u);
    EXPECT_EQ(late->mGot.size(), 1u);
    // The next export erases the entries of removed sinks.
    EXPECT_EQ(src->Sinks().size(), 2u);
    src->Export(Message("tick"));
    EXPECT_EQ(src->Sinks().size(), 1u);
    EXPECT_EQ(a->mGot.size(), 4u);
}

TEST_F(MsgSourceTest, SinkScriptMessagesAndMerging) {
    TestSource *src = Make<TestSource>("src");
    RecordingObj *r = Make<RecordingObj>("r");
    Run("{src add_sinks r}");
    EXPECT_TRUE(src->EventSinks().empty());
    EXPECT_TRUE(src->Sinks().empty());
    Run("{src add_sinks r a b} {src add_sink r c \"see\"}");
    src->Export(Message("b"));
    src->Export(Message("c"));
    EXPECT_EQ(r->mGot, (std::vector<std::string>{"b", "see"}));
    Run("{src remove_sink r c}");
    src->Export(Message("c"));
    EXPECT_EQ(r->mGot.size(), 2u);
    // An unknown message to the source is exported and still unhandled.
    {
        CaptureDebug debug;
        EXPECT_EQ(Run("{src a}").Type(), kDataUnhandled);
    }
    EXPECT_EQ(r->mGot.back(), "a");

    TestSource *merged = Make<TestSource>("merged");
    merged->MergeSinks(src);
    merged->Export(Message("a"));
    EXPECT_EQ(r->mGot.back(), "a");
    EXPECT_EQ(r->mGot.size(), 4u);

    // A source may be its own sink under another name, never under the event's own name.
    src->AddSink(src, "ping", "pong");
    EXPECT_FAILS_WITH(src->AddSink(src, "ping"), "(s != this) || (handler != event)");
    EXPECT_FAILS_WITH(src->AddSink(src), "s != this");
    EXPECT_FAILS_WITH(src->AddSink(nullptr), "Error: s\n");
}
