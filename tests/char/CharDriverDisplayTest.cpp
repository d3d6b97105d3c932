// The clip driver's screen overlay, drawn on a renderer that records its rectangles and texts.
// The bench exists in the debug configuration only.
#ifdef ORV_DEBUG
#include "CharTestSupport.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/CharDriverDisplay.h"
#include "char/CharIKMidi.h"
#include "obj/MsgSource.h"
#include "render/NullRnd.h"
#include "utl/MakeString.h"
#include <cmath>
#include <string>
#include <vector>

namespace {

// Records the "debug_draw" it is sent.
class DrawListener : public MsgSource {
public:
    DataNode Handle(DataArray *msg, bool warn) override {
        if (msg->Sym(1) == Symbol("debug_draw")) {
            got.push_back({msg->Float(2), msg->Float(3)});
            return DataNode(0);
        }
        return MsgSource::Handle(msg, warn);
    }
    std::vector<std::pair<float, float>> got;
};

class CharDriverDisplayTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        mOld = TheRnd;
        TheRnd = &mRnd;
        mChar = Make<Character>("dude");
        mDrv = Make<CharDriver>("main.drv", mChar);
        mSet = new CharClipSet;
        mSet->SetName("clips.pexa", mSet);
        mDrv->SetClips(mSet);
    }
    void TearDown() override {
        // The driver's hold on the set is its last: letting go deletes it.
        mDrv->SetClips(nullptr);
        TheRnd = mOld;
        CharTest::TearDown();
    }
    CharClip *Clip(const char *name, float start, float end) {
        CharClipSamples *c = new CharClipSamples;
        c->SetName(name, mSet);
        c->SetRange(start, end, 30);
        return c;
    }
    std::vector<const RecordingRnd::T *> TextsOf(const std::string &s) {
        std::vector<const RecordingRnd::T *> v;
        for (const RecordingRnd::T &t : mRnd.texts)
            if (t.text == s && t.c.r == 1 && t.c.g == 0) v.push_back(&t);
        return v;
    }
    RecordingRnd mRnd;
    Rnd *mOld = nullptr;
    Character *mChar = nullptr;
    CharDriver *mDrv = nullptr;
    CharClipSet *mSet = nullptr;
};

TEST_F(CharDriverDisplayTest, AnEmptyDriverDrawsItsTitleAtTheBaseAndStillTellsItsListeners) {
    DrawListener *l = Make<DrawListener>("listener.src");
    l->AddSink(mDrv);
    CharDriverDisplay d;
    EXPECT_FLOAT_EQ(d.Draw(mDrv, 300), 260);
    ASSERT_EQ(mRnd.texts.size(), 1u);
    EXPECT_EQ(mRnd.texts[0].text, std::string(PathName(mDrv)) + MakeString(": %.2f", mDrv->LastBeat()));
    EXPECT_FLOAT_EQ(mRnd.texts[0].pos.y, 260);
    EXPECT_TRUE(mRnd.rects.empty());
    EXPECT_FLOAT_EQ(d.Scale(), 0);
    ASSERT_EQ(l->got.size(), 1u);
    EXPECT_FLOAT_EQ(l->got[0].first, 312);
    // Without a driver, nothing at all.
    EXPECT_FLOAT_EQ(d.Draw(nullptr, 100), 100);
    EXPECT_EQ(l->got.size(), 1u);
    // Outside a character a driver sends beat 0.
    ObjectDir *loose = Make<ObjectDir>("loose");
    CharDriver *other = Make<CharDriver>("other.drv", loose);
    l->AddSink(other);
    d.Draw(other, 100);
    ASSERT_EQ(l->got.size(), 2u);
    EXPECT_FLOAT_EQ(l->got[1].second, 0);
    l->RemoveSink(other);
    l->RemoveSink(mDrv);
}

TEST_F(CharDriverDisplayTest, TheLongestClipSpansTheWidthWithTicksEveryFrameOrTenth) {
    struct Case {
        std::vector<float> lengths;
        float scale;
        int ticks;  // on the newest track
    } cases[] = {{{4, 8}, 56.25f, 8}, {{1}, 450, 10}, {{8, 4}, 56.25f, 4}};
    for (const Case &c : cases) {
        std::vector<CharClip *> clips;
        for (size_t i = 0; i < c.lengths.size(); i++) {
            clips.push_back(Clip(("c" + std::to_string(i)).c_str(), 0, c.lengths[i]));
            // Begun, so the next one does not drop it.
            mDrv->Play(clips.back(), CharClip::kPlayNow, 0, 0)->mBlendFrac = 1;
        }
        mRnd.rects.clear();
        CharDriverDisplay d;
        d.Draw(mDrv, 400);
        EXPECT_FLOAT_EQ(d.Scale(), c.scale);
        // Ticks on track 0 (y 360): tall rectangles one pixel wide in green.
        int ticks = 0;
        for (const RecordingRnd::R &r : mRnd.rects)
            if (r.r.w == 1 && r.r.h >= 9 && r.c.g > 0.5f && r.c.r == 0 && r.r.y < 360 && r.r.y > 350) ticks++;
        EXPECT_EQ(ticks, c.ticks) << c.lengths[0];
        // Every clip's first whole frame lies at x = 5.
        EXPECT_FLOAT_EQ(d.GetX(0, 0), 5);
        mDrv->Enter();
        for (CharClip *clip : clips) delete clip;
    }
}

TEST_F(CharDriverDisplayTest, FrameLabelsReadWholeOrToATenth) {
    CharClip *c = Clip("c", 0, 4);
    mDrv->Play(c, 0, 0, 0);
    CharDriverDisplay d;
    d.Draw(mDrv, 400);
    mRnd.texts.clear();
    d.DrawBeat(0, 3, Orv::Color(1, 1, 1, 1));
    d.DrawBeat(0, 2.5f, Orv::Color(1, 1, 1, 1));
    ASSERT_EQ(mRnd.texts.size(), 2u);
    EXPECT_EQ(mRnd.texts[0].text, "3");
    EXPECT_EQ(mRnd.texts[1].text, "2.5");
    EXPECT_FLOAT_EQ(mRnd.texts[0].pos.x, d.GetX(0, 3) - 4);
    EXPECT_FLOAT_EQ(mRnd.texts[0].pos.y, d.GetY(0) - 18);
    mDrv->Enter();
    delete c;
}

TEST_F(CharDriverDisplayTest, NearbyNodeLabelsStackOnTheOlderTrack) {
    CharClip *a = Clip("a", 0, 8), *b = Clip("b", 0, 8);
    // Leave frames 0.05 apart (under 3 pixels at 56.25 a frame), entered far apart.
    CharClip::NodeDesc *desc = a->GetNodeDesc(b);
    CharClip::AddNode(desc, 2, 0);
    CharClip::AddNode(desc, 2.05f, 3);
    CharClip::AddNode(desc, 2.1f, 6);
    mDrv->Play(a, CharClip::kPlayCut, CharClipDriver::kNoStart, 0);
    mDrv->Play(b, CharClip::kPlayNow, 0, 5);
    CharDriverDisplay d;
    d.Draw(mDrv, 400);
    for (int i = 0; i < 3; i++) {
        std::vector<const RecordingRnd::T *> labels = TextsOf(std::to_string(i));
        ASSERT_EQ(labels.size(), 2u) << i;
        // Older (track 1) first, then newer (track 0), whose labels lie apart and do not stack.
        EXPECT_FLOAT_EQ(labels[0]->pos.y, d.GetY(1) - 14 - 11 * i) << i;
        EXPECT_FLOAT_EQ(labels[1]->pos.y, d.GetY(0) + 1) << i;
    }
    mDrv->Enter();
    delete a;
    delete b;
}

// The character overlay ("char_debug"): each listed driver and MIDI IK draws its display on
// top of the one before, a transformable is only highlighted.
TEST_F(CharDriverDisplayTest, TheOverlayStacksTheDriverAndSpotsDisplaysInListOrder) {
    CharIKMidi *ik = Make<CharIKMidi>("hand.ikm", mChar);
    RndTransformable *bone = Make<RndTransformable>("bone_hand", mChar);
    const std::string driverTitle = std::string(PathName(mDrv)) + MakeString(": %.2f", mDrv->LastBeat());
    const std::string ikTitle = std::string(PathName(ik)) + ":";
    const struct {
        std::vector<Orv::Object *> list;
        int top;
        std::vector<std::pair<std::string, float>> texts;
    } cases[] = {
        {{mDrv, bone, ik}, 248, {{driverTitle, 360}, {ikTitle, 248}, {"frac 0.000 new:NULL", 264}}},
        {{ik, mDrv}, 248, {{ikTitle, 288}, {"frac 0.000 new:NULL", 304}, {driverTitle, 248}}},
        {{bone}, 400, {}},
    };
    for (const auto &c : cases) {
        mRnd.texts.clear();
        CharDebugObjects().clear();
        for (Orv::Object *o : c.list) CharDebugObjects().push_back(o);
        EXPECT_EQ(CharDebugDraw(400), c.top);
        std::vector<std::pair<std::string, float>> got;
        for (const RecordingRnd::T &t : mRnd.texts)
            if (t.text.compare(0, 4, "old:") != 0) got.push_back({t.text, t.pos.y});
        EXPECT_EQ(got, c.texts) << c.top;
    }
    CharDebugObjects().clear();
}

} // namespace
#endif
