/*
 * Checks the renderer's frame from begin to end through a null renderer that writes its calls to a
 * log as text. A test sets up state or sends a script message, runs a frame, and compares the log,
 * the overlays' text or the renderer's own state. In debug builds the end of a frame also runs
 * callbacks and draws overlays, timers and graphs; otherwise a single test checks that these stay
 * out. Point tests span two frames: they are queued in one and answered in the next. The renderer
 * is shared, so tests undo callbacks and graphs they add.
 */
#include "RndTestSupport.h"
#include "render/SynthEmitter.h"
#include "obj/DataUtl.h"
#include "platform/ee/Clock.h"
#include "platform/gs/GsVideo.h"
#include "render/Flare.h"
#include "render/Graph.h"
#include "render/Tex.h"
#include "utl/Mem.h"

namespace {

class RndFrameTest : public RndTest {
protected:
    // The second argument makes an unknown name a failure instead of a null result, so callers can
    // use the pointer straight away.
    static RndOverlay *Overlay(const char *name) { return RndOverlay::Find(Symbol(name), true); }
    static std::vector<std::string> Lines(RndOverlay *o) {
        std::vector<std::string> out;
        for (const String &l : o->Lines()) out.push_back(l.c_str());
        return out;
    }
    // The log of one frame.
    std::vector<std::string> FrameLog() {
        // Throws away what was logged before the frame, so that the indices the tests use count
        // from its begin entry.
        TakeLog();
        Frame();
        return TakeLog();
    }

    // The callbacks are plain functions with no object to write to, so they share this list. It
    // outlives a test, which is why the tests clear it before use.
    static std::vector<std::string> &Calls() {
        static std::vector<std::string> sCalls;
        return sCalls;
    }
    static int First(int y) {
        Calls().push_back("first " + std::to_string(y));
        // The returned value is what the next callback receives: 448 comes in and 348 goes on.
        return y - 100;
    }
    static int Second(int y) {
        Calls().push_back("second " + std::to_string(y));
        return y - 1;
    }
    static int DropSecond(int y) {
        Calls().push_back("drop");
        // Changes the list while it is being run, which the renderer has to bear. The y is
        // returned unchanged, so a callback after this one still sees 448.
        TheRnd->UnregisterEndDraw(Second);
        return y;
    }
};

TEST_F(RndFrameTest, DefaultsAreMadeThroughTheNullFactories) {
    RndCam *cam = TheRnd->DefaultCam();
    ASSERT_TRUE(dynamic_cast<NullCam *>(cam));
    ASSERT_TRUE(dynamic_cast<NullEnviron *>(TheRnd->DefaultEnv()));
    EXPECT_STREQ(cam->Name(), "[default cam]");
    EXPECT_EQ(cam->ClassName(), Symbol("Cam"));
    EXPECT_STREQ(TheRnd->DefaultEnv()->Name(), "[default env]");
    EXPECT_STREQ(TheRnd->DefaultLight()->Name(), "[default lit]");
    EXPECT_STREQ(TheRnd->DefaultPostProc()->Name(), "[default postproc]");
    EXPECT_EQ(TheRnd->DefaultLight()->TransParent(), cam);
    ASSERT_EQ(TheRnd->DefaultEnv()->Lights().size(), 1);
    EXPECT_EQ(*TheRnd->DefaultEnv()->Lights().begin(), TheRnd->DefaultLight());
    EXPECT_EQ(cam->Dir(), TheRnd->DefaultDir());
    EXPECT_EQ(Main()->FindObject("rnd", false), TheRnd);
    // Scene files get the null renderer's classes by the generic names too.
    Orv::Object *made = Orv::Object::NewObject(Symbol("Cam"));
    EXPECT_TRUE(dynamic_cast<NullCam *>(made));
    // Made without a directory or a name, so the test deletes it itself.
    delete made;
    // And the synth's positional emitters, which are scene objects of the renderer's bases.
    made = Orv::Object::NewObject(Symbol("SynthEmitter"));
    EXPECT_TRUE(dynamic_cast<SynthEmitter *>(made));
    delete made;
}

TEST_F(RndFrameTest, TerminateTakesTheServiceDown) {
    TheRnd->Terminate();
    EXPECT_EQ(Main()->FindObject("rnd", false), nullptr);
    EXPECT_EQ(RndOverlay::Find(Symbol("rate"), false), nullptr);
    // Starting again after Terminate must bring the overlays back.
    TheNullRnd.Init();
    EXPECT_TRUE(Overlay("rate"));
}

TEST_F(RndFrameTest, AFrameSelectsTheDefaults) {
    std::vector<std::string> log = FrameLog();
    // Checked first, because the entries below are read by index.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log[0], "begin 1");
    EXPECT_EQ(log[1], "cam \"[default cam]\"");
    EXPECT_EQ(log[2], "env \"[default env]\"");
    EXPECT_EQ(log.back(), "end 1");
    EXPECT_EQ(RndCam::sCurrent, TheRnd->DefaultCam());
    EXPECT_EQ(RndEnviron::sCurrent, TheRnd->DefaultEnv());
    EXPECT_FALSE(TheRnd->Drawing());
    EXPECT_EQ(TheRnd->FrameNum(), 1);
    // The number in the log goes up with each frame, from 1 for the first.
    EXPECT_EQ(FrameLog()[0], "begin 2");
}

#ifdef ORV_DEBUG

TEST_F(RndFrameTest, EndDrawCallbacksRunOnceEachInOrder) {
    Calls().clear();
    TheRnd->RegisterEndDraw(First);
    TheRnd->RegisterEndDraw(Second);
    // Registering a callback a second time adds nothing: First runs once, at its first place.
    TheRnd->RegisterEndDraw(First);
    // Taking off a callback that was not registered does nothing.
    TheRnd->UnregisterEndDraw(DropSecond);
    Frame();
    // The first callback gets 448, the height of the screen, and the second gets 448 - 100 = 348.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"first 448", "second 348"}));
    // One taken off by another during the frame does not run.
    Calls().clear();
    TheRnd->UnregisterEndDraw(First);
    TheRnd->UnregisterEndDraw(Second);
    TheRnd->RegisterEndDraw(DropSecond);
    TheRnd->RegisterEndDraw(Second);
    TheRnd->RegisterEndDraw(First);
    Frame();
    // DropSecond passes 448 on unchanged and Second is skipped, so First gets the full 448.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"drop", "first 448"}));
    TheRnd->UnregisterEndDraw(First);
    TheRnd->UnregisterEndDraw(DropSecond);
    Calls().clear();
    Frame();
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(TheRnd->Drawing());
}

TEST_F(RndFrameTest, OverlaysStackFromTheTop) {
    // This overlay is showing from the start and would take a place in the stack, so it is hidden.
    Overlay("two")->SetShowing(false);
    Overlay("rate")->SetShowing(true);
    Overlay("stats")->SetShowing(true);
    *Overlay("stats") << "a\nb\n";
    std::vector<std::string> log = FrameLog();
    std::vector<std::string> rects = Starting(log, "rect ");
    ASSERT_EQ(rects.size(), 2u);
    // One line of 12 pixels and a margin of 12, then two lines.
    EXPECT_EQ(rects[0], "rect 0 20 640 24 0 0 0 0.2 -");
    // The first box starts at 20 and is 12 + 12 = 24 high, so the second starts at 44. Its two
    // lines make it 2 * 12 + 12 = 36 high.
    EXPECT_EQ(rects[1], "rect 0 44 640 36 0 0 0 0.2 -");
    std::vector<std::string> strings = Starting(log, "string 12 ");
    EXPECT_EQ(strings, (std::vector<std::string>{"string 12 26 1 1 1 1 \"\"", "string 12 50 1 1 1 1 \"a\"",
                                                 "string 12 62 1 1 1 1 \"b\""}));
    // A typing cursor on the first line.
    Overlay("stats")->SetCursorChar(0);
    log = FrameLog();
    // With the cursor at character 0 the line reads as an underscore where the frame before had
    // its letter.
    EXPECT_EQ(Starting(log, "string 12 50")[0], "string 12 50 1 1 1 1 \"_\"");
}

TEST_F(RndFrameTest, RateLineEveryFiveFrames) {
    Overlay("rate")->SetShowing(true);
    // With sync every frame waits for the display's next vertical blank, a field after the
    // last. The first frame has no previous one: the first line counts four fields in five
    // frames.
    TheRnd->SetSync(true);
    // The length of one NTSC field in machine cycles, the unit that ClockCycles counts in.
    const uint64_t field = GsFieldCycles(kGsVideoNtsc, 1);
    uint64_t last = ClockCycles();
    std::vector<std::string> rates;
    for (int i = 0; i < 10; i++) {
        Frame();
        rates.push_back(Lines(Overlay("rate"))[0]);
        uint64_t now = ClockCycles();
        // The first wait depends on where in a field the test began, so it is not measured.
        if (i > 0) {
            // One cycle more than the whole number is accepted.
            EXPECT_TRUE(now - last == field || now - last == field + 1) << "frame " << i << ": " << now - last;
        }
        last = now;
    }
    // Nothing is written until the fifth frame.
    EXPECT_EQ(rates[3], "");
    // Five frames over four fields of 1/60 second make 5 * 60 / 4 = 75.
    EXPECT_EQ(rates[4], "rate:75     tex_loads:0");
    // The second group has a full field for each of its five frames, so the rate settles at 60.
    EXPECT_EQ(rates[9], "rate:60     tex_loads:0");

    // Without it no machine time passes between frames.
    TheRnd->SetSync(false);
    // Six frames are enough to pass the next fifth frame, where the line is written again. No time
    // has gone by, and the rate must then read 0.
    for (int i = 0; i < 6; i++) Frame();
    EXPECT_EQ(Lines(Overlay("rate"))[0], "rate:0     tex_loads:0");
}

TEST_F(RndFrameTest, TimerChart) {
    // Two timers, of which the first alone has a budget, 1 ms. The chart marks the time above it
    // in another colour.
    DataArray *timers = Array("(timer alpha (budget 1) beta)");
    AutoTimer::Init(timers);
    Send(TheRnd, "(toggle_timers)");
    EXPECT_TRUE(TheRnd->ShowTimers());
    Overlay("two")->SetShowing(false);
    TheRnd->BeginDrawing();
    // The worst time of the last frames above the current one: a bar back to it.
    AutoTimer::GetTimer(Symbol("alpha"))->SetLastMs(5);
    // Leaves 2 ms as the current time, with the 5 ms set before it as the worst.
    AutoTimer::GetTimer(Symbol("alpha"))->SetLastMs(2);
    // Drops what BeginDrawing logged, so the rectangles below come from EndDrawing.
    TakeLog();
    TheRnd->EndDrawing();
    std::vector<std::string> log = TakeLog();
    std::vector<std::string> rects = Starting(log, "rect ");
    // 95 % of 640 for 50 ms: 12.16 pixels a millisecond.
    ASSERT_EQ(rects.size(), 1u + 3 + 1 + 10);
    // The 15 rectangles are the background, three for alpha, one for beta and ten scale lines. Two
    // timers at 20 pixels each give the background its height of 40.
    EXPECT_EQ(rects[0], "rect 24 50 608 40 0 0 0 0.2 -");
    // The current time: 2 * 12.16 = 24.32 pixels from the left edge at 24.
    EXPECT_EQ(rects[1], "rect 24 50 24.32 12 0.5 0.5 0.5 1 -");
    // The part over budget starts at 24 + 1 * 12.16 = 36.16 and covers the remaining 1 ms.
    EXPECT_EQ(rects[2], "rect 36.16 50 12.16 12 0.5 0 0 1 -");
    // The worst time ends at 24 + 5 * 12.16 = 84.8. The width is negative, as the bar runs back 3
    // ms to the current time: -3 * 12.16 = -36.48.
    EXPECT_EQ(rects[3], "rect 84.8 50 -36.48 12 0 0.5 0.5 1 -");
    // A timer that was not set still takes its row, 20 pixels down, with a bar of no width.
    EXPECT_EQ(rects[4], "rect 24 70 0 12 0.5 0.5 0.5 1 -");
    EXPECT_EQ(rects[5], "rect 24 50 1 40 0.25 0.25 0.25 1 -");
    // The scale lines stand 5 ms apart, 60.8 pixels, so the tenth is at 24 + 9 * 60.8 = 571.2.
    EXPECT_EQ(rects[14], "rect 571.2 50 1 40 0.25 0.25 0.25 1 -");
    std::vector<std::string> labels = Starting(log, "string 26 ");
    // Beta has no time to report, so its label is the bare name.
    EXPECT_EQ(labels, (std::vector<std::string>{"string 26 52 1 1 1 1 \"alpha 2.0\"", "string 26 72 1 1 1 1 \"beta\""}));
    // A maximum of 0 would divide by zero: the last one stays.
    TheRnd->SetShowTimers(true, 0);
    EXPECT_EQ(TheRnd->TimerMaxMs(), 50);
}

TEST_F(RndFrameTest, ToggleHeapCyclesThroughTheHeaps) {
    RndOverlay *heap = Overlay("heap");
    // The sanitiser build runs without heaps: the overlay then shows nothing.
    int heaps = MemNumHeaps();
    auto shown = [&] {
        // Cleared before the frame, so any text found afterwards was written by that frame.
        heap->Clear();
        Frame();
        return Lines(heap)[0];
    };
    auto expectHeap = [&](int i, const std::string &line) {
        if (heaps == 0) {
            EXPECT_EQ(line, "");
        } else {
            std::string prefix = std::string(" [") + MemHeapName(i) + "] free:";
            // Just the start of the line is compared, since the amounts after it vary from run to
            // run.
            EXPECT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
        }
    };
    Send(TheRnd, "(toggle_heap)");
    // Even with no heaps the overlay goes through one shown state before it is hidden, hence at
    // least one round.
    for (int i = 0; i < std::max(heaps, 1); i++) {
        EXPECT_TRUE(heap->Showing()) << i;
        expectHeap(i, shown());
        // Moves on to the next heap or, after the last one, hides the overlay.
        Send(TheRnd, "(toggle_heap)");
    }
    // Hidden after the last heap, then shown from heap 0 again.
    EXPECT_FALSE(heap->Showing());
    EXPECT_EQ(shown(), "");
    Send(TheRnd, "(toggle_heap)");
    EXPECT_TRUE(heap->Showing());
    expectHeap(0, shown());
}

TEST_F(RndFrameTest, GraphsDrawAtTheEndOfTheFrame) {
    Overlay("two")->SetShowing(false);
    // The graph is kept under the address of this test object and holds its lines from frame to
    // frame.
    RndGraph *g = RndGraph::Get(this);
    g->AddLine(Vector3(1, 2, 3), Vector3(4, 5, 6), Orv::Color(1, 0, 0, 1));
    RndGraph::GetOneFrame()->AddLine(Vector3(0, 0, 0), Vector3(0, 0, 1), Orv::Color(0, 1, 0, 1));
    std::vector<std::string> lines = Starting(FrameLog(), "line ");
    EXPECT_EQ(lines, (std::vector<std::string>{"line 1 2 3 4 5 6 1 0 0 1 0", "line 0 0 0 0 0 1 0 1 0 1 0"}));
    // The one-frame graph's line is gone by the second frame, and the line of the graph kept under
    // this test remains.
    EXPECT_EQ(Starting(FrameLog(), "line ").size(), 1u);
    // Without this the graph would stay on under the address of a fixture that is gone.
    RndGraph::Free(this, false);
}

#else

TEST_F(RndFrameTest, TheFinalFrameOnlyLeavesTheDrawingState) {
    Calls().clear();
    // A callback, an overlay and the timers are switched on, so that the short log below proves
    // they are passed over and were not just idle.
    TheRnd->RegisterEndDraw(First);
    Overlay("rate")->SetShowing(true);
    TheRnd->SetShowTimers(true, 50);
    *Overlay("two") << "kept";
    std::vector<std::string> log = FrameLog();
    EXPECT_EQ(log, (std::vector<std::string>{"begin 1", "cam \"[default cam]\"", "env \"[default env]\"", "end 1"}));
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(TheRnd->Drawing());
    // Overlays still collect text.
    EXPECT_EQ(Lines(Overlay("two"))[0], "kept");
    // Taken off by hand, as the callback list belongs to the shared renderer.
    TheRnd->UnregisterEndDraw(First);
}

#endif

TEST_F(RndFrameTest, OverlayText) {
    struct Case {
        const char *overlay;
        const char *text;
        // The full contents after writing. The number of lines is fixed for an overlay, so text
        // beyond it pushes the oldest lines out: three lines written to an overlay of two leave
        // the last two.
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"rate", "a\nb", {"b"}},
        // The newline leaves the text up until something more is written.
        {"rate", "a\n", {"a"}},
        {"rate", "", {""}},
        {"two", "a\nb\nc", {"b", "c"}},
        {"two", "a\nb\n", {"a", "b"}},
        // Configured with no lines: it has one.
        {"none", "x\ny", {"y"}},
    };
    for (const Case &c : cases) {
        RndOverlay *o = Overlay(c.overlay);
        // Cases follow one another on the same overlay, and a newline still pending from one would
        // show in the next.
        o->Clear();
        *o << c.text;
        EXPECT_EQ(Lines(o), c.lines) << c.overlay << " " << c.text;
    }
    RndOverlay *two = Overlay("two");
    two->Clear();
    *two << "a\nb\n";
    // Asking for the current line carries out the pending newline: a and b become b and an empty
    // line. The check on the lines has to come after this call.
    EXPECT_EQ(two->CurrentLine().c_str(), std::string(""));
    // The line comes with room reserved for at least 127 characters.
    EXPECT_GE(two->CurrentLine().capacity(), 127u);
    EXPECT_EQ(Lines(two), (std::vector<std::string>{"b", ""}));
    two->Clear();
    EXPECT_EQ(Lines(two), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(two->GetColor(), Orv::Color(0, 0, 1, 0.5f));
    EXPECT_FAILS_WITH(Overlay("missing"), "Could not find overlay \"missing\"");
}

TEST_F(RndFrameTest, PointTestsAreAnsweredNextFrame) {
    RndFlare *flare = Make<RndFlare>("flare");
    flare->SetVisible(true);
    TheRnd->BeginDrawing();
    TheRnd->TestPoint(Vector3(0, 10, 0), flare);
    ASSERT_EQ(TheRnd->PointTests().size(), 1u);
    // Refers into the queue, which the next frame empties, so it is read before then.
    const Rnd::PointTest &t = TheRnd->PointTests().front();
    // A point straight ahead of the default camera falls in the middle of the screen: 640 / 2 =
    // 320 and 448 / 2 = 224.
    EXPECT_EQ(t.x, 320);
    EXPECT_EQ(t.y, 224);
    RndCam *cam = TheRnd->DefaultCam();
    unsigned int z = cam->ProjectZ(10);
    EXPECT_EQ((unsigned int)t.z, z);
    // Near maps to 65535 and far to 0 with the default depth range.
    EXPECT_NEAR(cam->ProjectZ(cam->NearPlane()), 65535, 1);
    EXPECT_NEAR(cam->ProjectZ(cam->FarPlane()), 0, 1);
    TheRnd->EndDrawing();
    // Set to the opposite of the expected answer, so that only the point test can make it visible.
    flare->SetVisible(false);
    // Nothing drawn there: visible.
    std::vector<std::string> log = FrameLog();
    // The answer comes right after the begin entry, before the default camera is selected. The 1
    // at the end means visible.
    EXPECT_EQ(log[1], "pointtest 320 224 " + std::to_string(z) + " \"flare\" 1");
    EXPECT_TRUE(flare->Visible());
    EXPECT_TRUE(TheRnd->PointTests().empty());

    // Something nearer drawn there: hidden.
    TheRnd->BeginDrawing();
    TheRnd->TestPoint(Vector3(0, 10, 0), flare);
    TheRnd->EndDrawing();
    // Larger depth values are nearer, so z + 1 lies just in front of the flare.
    TheNullRnd.SetDepth(320, 224, z + 1);
    EXPECT_EQ(Starting(FrameLog(), "pointtest ")[0], "pointtest 320 224 " + std::to_string(z) + " \"flare\" 0");
    EXPECT_FALSE(flare->Visible());

    // A flare that goes takes its test with it.
    TheRnd->BeginDrawing();
    TheRnd->TestPoint(Vector3(0, 10, 0), flare);
    // Deleted while its test is still queued: a test left behind would point to freed memory when
    // the next frame answers it.
    delete flare;
    EXPECT_TRUE(TheRnd->PointTests().empty());
    TheRnd->EndDrawing();
}

TEST_F(RndFrameTest, PointsOffScreenOrUnseenAreHidden) {
    NoticeCatcher notices;
    RndFlare *flare = Make<RndFlare>("flare");
    RndCam *cam = Make<RndCam>("cam");
    struct Case {
        Orv::Rect rect;
        Vector3 point;
        // Whether the point passes the screen and depth limits and gets a test. Otherwise the
        // flare is hidden at once.
        bool queued;
    };
    // Straight ahead lands mid-rectangle: a rectangle from -0.5 puts it at exactly 0.0, one
    // from 0.5 at exactly 1.0.
    const Case cases[] = {
        {Orv::Rect(-0.5f, 0, 1, 1), Vector3(0, 10, 0), true},
        {Orv::Rect(0.5f, 0, 1, 1), Vector3(0, 10, 0), false},
        {Orv::Rect(0, -0.5f, 1, 1), Vector3(0, 10, 0), true},
        {Orv::Rect(0, 0.5f, 1, 1), Vector3(0, 10, 0), false},
        // Nearer than the near plane, beyond the far one, behind.
        {Orv::Rect(0, 0, 1, 1), Vector3(0, 0.5f, 0), false},
        {Orv::Rect(0, 0, 1, 1), Vector3(0, 2000, 0), false},
        {Orv::Rect(0, 0, 1, 1), Vector3(0, -10, 0), false},
    };
    for (const Case &c : cases) {
        cam->SetScreenRect(c.rect);
        cam->Select();
        // Starts out visible, so a hidden flare below shows that TestPoint changed it.
        flare->SetVisible(true);
        TheRnd->BeginDrawing();
        // BeginDrawing selects the default camera, so the one under test has to be selected again
        // after it.
        cam->Select();
        TheRnd->TestPoint(c.point, flare);
        // A test queued in one round is answered as the next round's frame begins, so the count
        // starts from an empty queue. The lower edge 0.0 is on screen and the upper edge 1.0 is
        // not.
        EXPECT_EQ(TheRnd->PointTests().size(), c.queued ? 1u : 0u) << c.rect.x << " " << c.rect.y << " " << c.point.y;
        if (!c.queued) {
            EXPECT_FALSE(flare->Visible());
        }
        TheRnd->EndDrawing();
    }
    // No camera: hidden, nothing to look through.
    TheRnd->BeginDrawing();
    // Cleared after BeginDrawing, which would otherwise have set the default camera again.
    RndCam::sCurrent = nullptr;
    flare->SetVisible(true);
    TheRnd->TestPoint(Vector3(0, 10, 0), flare);
    EXPECT_FALSE(flare->Visible());
    EXPECT_TRUE(TheRnd->PointTests().empty());
    TheRnd->EndDrawing();
    EXPECT_TRUE(notices.Notices().empty());
}

TEST_F(RndFrameTest, RenderedTextureCamerasReportFlaresOnce) {
    NoticeCatcher notices;
    RndFlare *flare = Make<RndFlare>("flare");
    RndCam *cam = Make<RndCam>("cam");
    RndTex *tex = Make<RndTex>("tex");
    // A camera that draws into a texture instead of the screen; point tests are refused for it.
    cam->SetTargetTex(tex);
    TheRnd->BeginDrawing();
    cam->Select();
    flare->SetVisible(true);
    TheRnd->TestPoint(Vector3(0, 10, 0), flare);
    // The same flare again: it stays hidden, but the notice is not repeated.
    TheRnd->TestPoint(Vector3(0, 10, 0), flare);
    EXPECT_FALSE(flare->Visible());
    EXPECT_TRUE(TheRnd->PointTests().empty());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Flare flare can't be drawn in rendered texture\n");
    // Empties the log so that its next entry is the first thing EndDrawing does.
    TakeLog();
    TheRnd->EndDrawing();
#ifdef ORV_DEBUG
    // The overlays go to the screen: the default camera is selected for them.
    EXPECT_EQ(TakeLog()[0], "cam \"[default cam]\"");
#endif
}

TEST_F(RndFrameTest, ClearColorMessages) {
    // The default colour has 76 in each channel, one byte apiece.
    EXPECT_EQ(Send(TheRnd, "(clear_color_packed)").Int(), 76 * 65536 + 76 * 256 + 76);
    Send(TheRnd, "(set_clear_color_packed 2130771840)");
    // The number is 0x7F00FF80: red in the lowest byte is 0x80 = 128, green is 0xFF and blue 0.
    // The top byte is ignored and alpha comes out as 1.
    EXPECT_EQ(TheRnd->ClearColor(), Orv::Color(128 / 255.0f, 1, 0, 1));
    Send(TheRnd, "(set_clear_color 0.5 0.25 1)");
    EXPECT_EQ(TheRnd->ClearColor(), Orv::Color(0.5f, 0.25f, 1, 1));
    EXPECT_EQ(Send(TheRnd, "(clear_color_g)").Float(), 0.25f);
}

TEST_F(RndFrameTest, AspectMessages) {
    NoticeCatcher notices;
    EXPECT_EQ(Send(TheRnd, "(aspect)").Int(), Rnd::kAspectRegular);
    // The ratio is height over width: 3/4 here, 9/16 for the widescreen aspect set below.
    EXPECT_FLOAT_EQ(TheRnd->YRatio(), 0.75f);
    Send(TheRnd, "(set_aspect 2)");
    EXPECT_FLOAT_EQ(TheRnd->YRatio(), 0.5625f);
    // Only three aspects have a ratio.
    Send(TheRnd, "(set_aspect 3)");
    Send(TheRnd, "(set_aspect -1)");
    // Both refused values leave the last good aspect in place, and each gives a notice.
    EXPECT_EQ(TheRnd->GetAspect(), Rnd::kAspectWidescreen);
    ASSERT_EQ(notices.Notices().size(), 2u);
    EXPECT_EQ(notices.Notices()[0], "set_aspect: 3 is not an aspect (0-2)");
    Send(TheRnd, "(set_aspect 0)");
    EXPECT_FLOAT_EQ(TheRnd->YRatio(), 1);
    // Changing the aspect leaves the size in pixels as it was.
    EXPECT_EQ(Send(TheRnd, "(screen_width)").Int(), 640);
    EXPECT_EQ(Send(TheRnd, "(screen_height)").Int(), 448);
}

TEST_F(RndFrameTest, OverlayAndModeMessages) {
    NoticeCatcher notices;
    EXPECT_EQ(Send(TheRnd, "(overlay_showing two)").Int(), 1);
    Send(TheRnd, "(toggle_overlay two)");
    EXPECT_EQ(Send(TheRnd, "(overlay_showing two)").Int(), 0);
    Send(TheRnd, "(show_overlay two 1)");
    EXPECT_TRUE(Overlay("two")->Showing());
    Send(TheRnd, "(set_sync 1)");
    EXPECT_TRUE(TheRnd->Sync());
    Send(TheRnd, "(set_show_safe_area 1)");
    EXPECT_EQ(Send(TheRnd, "(show_safe_area)").Int(), 1);
    Send(TheRnd, "(set_highlight_spheres 3)");
    // Any number other than 0 switches the flag on, so 3 is read back as 1.
    EXPECT_EQ(Send(TheRnd, "(highlight_spheres)").Int(), 1);
    Send(TheRnd, "(set_highlight_spheres 0)");
    // Printed text of the commands lands in the overlay.
    Send(TheRnd, "(reflect two {print \"into\"} {print \" two\"})");
    // Neither print ends in a newline, so the two pieces join on one line.
    EXPECT_EQ(Lines(Overlay("two"))[0], "into two");
    // Unknown messages do not reach the object messages.
    EXPECT_EQ(Send(TheRnd, "(class_name)").Type(), kDataUnhandled);
#ifdef ORV_DEBUG
    // Checked before reading by index; it also shows that the commands above gave no notices.
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Unhandled msg: class_name");
#endif
    Send(TheRnd, "(set_gfx_mode 1)");
    EXPECT_EQ(Send(TheRnd, "(get_gfx_mode)").Int(), 1);
    Send(TheRnd, "(set_gfx_mode 0)");
}

TEST_F(RndFrameTest, LowerCaseGlyphsAreSquashedCapitals) {
    DataArray *font = TheRnd->Font();
    ASSERT_TRUE(font);
    auto numbers = [](DataArray *stroke) {
        std::vector<float> out;
        for (int i = 0; i < stroke->Size(); i++) out.push_back(stroke->Float(i));
        return out;
    };
    // A glyph is found at its character code plus 1 and is a list of strokes, each with x and y in
    // turn.
    DataArray *a = font->Array('a' + 1);
    ASSERT_EQ(a->Size(), 3);
    // The y values, at the odd places, squashed into the lower 70 %.
    EXPECT_EQ(numbers(a->Array(0)), (std::vector<float>{0, 0.3f, 1, 0.3f, 1, 1, 0, 1, 0, 0.3f}));
    // A y of 0.5 becomes 0.7 * 0.5 + 0.3 = 0.65, while 0 becomes 0.3 and 1 stays 1. A stroke with
    // no partner for its x has just that one number squashed when it stands at an odd place.
    EXPECT_EQ(numbers(a->Array(1)), (std::vector<float>{0.5f, 0.7f * 0.5f + 0.3f}));
    // A lone number is no point: left as it is.
    EXPECT_EQ(numbers(a->Array(2)), (std::vector<float>{0.25f}));
    // The capital itself is untouched.
    EXPECT_EQ(numbers(font->Array('A' + 1)->Array(0)), (std::vector<float>{0, 0, 1, 0, 1, 1, 0, 1, 0, 0}));
}

} // namespace
