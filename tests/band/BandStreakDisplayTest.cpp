// The streak display: the materials and tints SetInfo hands out, colours sampled from the
// colour animation's keys, the blown-streak indicators on the seconds clock, and its records.
#include "BandTestSupport.h"
#include "band/BandStreakDisplay.h"

namespace {

// Gives the tests a display with its parts in place and helpers that look those parts up by name.
class BandStreakDisplayTest : public BandTest {
protected:
    // Ten lights, five light materials, ten digits, the frames, glow and indicators; the colour
    // keys at frames 0 to 4 are (k / 4, 0, 1 - k / 4).
    BandStreakDisplay *Full() {
        BandStreakDisplay *d = OwnMeter<BandStreakDisplay>("streak");
        // Set uses this pointer, so it is stored before the first reference is handed over.
        mD = d;
        // The light material list has five entries from the start and is filled by index, as are
        // the digits below; the list of lights starts empty and is grown by inserting.
        for (int i = 0; i < 5; i++) Set(MakeString("(led_mats %d)", i), Mat(d, MakeString("led%d.mat", i)));
        for (int i = 0; i < 10; i++) {
            RndMesh *m = In<RndMesh>(d, MakeString("led%d.mesh", i));
            d->InsertProperty(Array(MakeString("(led_meshs %d)", i)), DataNode(m));
            Set(MakeString("(digit_mats %d)", i), Mat(d, MakeString("digit%d.mat", i)));
        }
        RndMatAnim *colors = In<RndMatAnim>(d, "color.anim");
        // Red rises by a quarter with each key, which lets Tint turn a colour back into its index:
        // key 3 has red 0.75, and 0.75 * 4 is 3.
        for (int k = 0; k < 5; k++) colors->ColorKeys().Add(Orv::Color(k / 4.0f, 0, 1 - k / 4.0f, 1), (float)k, false);
        Set("(color_anim)", colors);
        // Half transparent, so that a tint which overwrote the alpha would be noticed.
        Set("(frame_mat)", Mat(d, "frame.mat", Orv::Color(0, 0, 0, 0.5f)));
        Set("(mult_frame_mat)", Mat(d, "mult_frame.mat"));
        RndMesh *glow = In<RndMesh>(d, "glow.mesh");
        // The glow's material is reached through its mesh; no reference property for it is set
        // here.
        glow->SetMat(Mat(d, "glow.mat"));
        Set("(mult_glow_mesh)", glow);
        Set("(mult_digit_mesh)", In<RndMesh>(d, "mult.mesh"));
        Set("(x_digit_mesh)", In<RndMesh>(d, "x.mesh"));
        Set("(blank_digit_mat)", Mat(d, "blank.mat"));
        Set("(x_digit_mat)", Mat(d, "x.mat"));
        Set("(blown_mesh_1)", In<RndMesh>(d, "blown1.mesh"));
        Set("(blown_mesh_2)", In<RndMesh>(d, "blown2.mesh"));
        Set("(blown_mat)", Mat(d, "blown.mat"));
        return d;
    }
    void Set(const char *path, Orv::Object *obj) { mD->SetProperty(Array(path), DataNode(obj)); }
    RndMesh *Mesh(const char *name) { return mD->Find<RndMesh>(name); }
    RndMat *MatOf(const char *mesh) { return Mesh(mesh)->Mat(); }
    // A mesh without a material reads as "-", which keeps a null name out of the string
    // comparisons.
    const char *MatName(const char *mesh) { return MatOf(mesh) ? MatOf(mesh)->Name() : "-"; }
    // The colour index a material was tinted with: its red times four.
    int Tint(const char *mat) { return (int)std::lround(mD->Find<RndMat>(mat)->GetColor().r * 4); }
    // Points at the display made last; the tests delete the display themselves.
    BandStreakDisplay *mD = nullptr;
};

TEST_F(BandStreakDisplayTest, SetInfoHandsOutTheLightsDigitsAndTints) {
    BandStreakDisplay *d = Full();
    // Lights not lit take entry 0. The lit entry depends on the streak as well as the multiplier:
    // at 2, ten lights use entry 1 but a single light uses entry 2; at 8 with star power, ten use
    // entry 3 and four use entry 4. The tint is 1 at multiplier 2, 3 at 4, and 4 with star power,
    // which also turns the outer frame from 0 to 4.
    struct Case {
        int mult, streak;
        bool star;
        int litEntry, lit;
        const char *digit, *x;
        int frame, tint;
        bool glow;
    } kCases[] = {
        {1, 0, false, 0, 0, "blank.mat", "blank.mat", 0, 0, false},
        {2, 10, false, 1, 10, "digit2.mat", "x.mat", 0, 1, true},
        {2, 1, false, 2, 1, "digit2.mat", "x.mat", 0, 1, true},
        {8, 10, true, 3, 10, "digit8.mat", "x.mat", 4, 4, true},
        {8, 4, true, 4, 4, "digit8.mat", "x.mat", 4, 4, true},
        {4, 4, false, 3, 4, "digit4.mat", "x.mat", 0, 3, true},
        {4, 10, false, 3, 10, "digit4.mat", "x.mat", 0, 3, true},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << c.mult << " " << c.streak << " " << c.star);
        // The display is not rebuilt between rows, so each call also has to undo the last one:
        // going from ten lights to one must put the other nine back to entry 0.
        d->SetInfo(c.mult, c.streak, c.star);
        for (int i = 0; i < 10; i++) {
            std::string want = MakeString("led%d.mat", i < c.lit ? c.litEntry : 0);
            EXPECT_STREQ(MatName(MakeString("led%d.mesh", i)), want.c_str()) << "light " << i;
        }
        EXPECT_STREQ(MatName("mult.mesh"), c.digit);
        EXPECT_STREQ(MatName("x.mesh"), c.x);
        EXPECT_EQ(Tint("frame.mat"), c.frame);
        EXPECT_EQ(Tint("mult_frame.mat"), c.tint);
        EXPECT_EQ(Mesh("glow.mesh")->Showing(), c.glow);
        // The glow's tint is compared where the glow shows; at multiplier 1 it is hidden.
        if (c.glow) {
            EXPECT_EQ(Tint("glow.mat"), c.tint);
        }
    }
    // The tint keeps a material's alpha.
    EXPECT_FLOAT_EQ(d->Find<RndMat>("frame.mat")->GetColor().a, 0.5f);
    delete d;
}

TEST_F(BandStreakDisplayTest, ColoursAreSampledBetweenAndBeyondTheKeys) {
    BandStreakDisplay *d = Full();
    RndMatAnim *anim = d->Find<RndMatAnim>("color.anim");
    anim->ColorKeys().clear();
    // With keys at frames 1 and 3, index 2 falls halfway and gives red 0.5 and green 0.25. Index 0
    // lies before the first key and takes its colour, and index 4 takes the last one's.
    anim->ColorKeys().Add(Orv::Color(0, 0, 0, 1), 1, false);
    anim->ColorKeys().Add(Orv::Color(1, 0.5f, 0, 1), 3, false);
    RndMat *m = d->Find<RndMat>("x.mat");
    struct Case {
        int k;
        float r, g;
    } kCases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0.5f, 0.25f}, {3, 1, 0.5f}, {4, 1, 0.5f}};
    for (const Case &c : kCases) {
        d->SetColor(m, c.k);
        EXPECT_FLOAT_EQ(m->GetColor().r, c.r) << c.k;
        EXPECT_FLOAT_EQ(m->GetColor().g, c.g) << c.k;
    }
    // No keys: the material stays; no material or no animation: nothing happens.
    anim->ColorKeys().clear();
    d->SetColor(m, 0);
    // Still the red of 1 from the last row, as there was no key to sample.
    EXPECT_FLOAT_EQ(m->GetColor().r, 1);
    d->SetColor(nullptr, 0);
    delete d;
}

TEST_F(BandStreakDisplayTest, BlownIndicatorsLightForTheirTimeAndRestart) {
    RndDir *hud = OwnMeter<RndDir>("hud");
    BandStreakDisplay *d = Full();
    // As a member of hud, the display can receive the blow_streak messages exported there.
    d->SetName("streak", hud);
    d->Enter();
    // Enter gives an unlit indicator light material 0, the same one unlit lights use.
    EXPECT_STREQ(MatName("blown2.mesh"), "led0.mat");
    At(20);
    hud->Export(Message(Symbol("blow_streak"), DataNode(1)));
    // The message lights the indicator by itself, before the next poll. Index 1 is the second
    // mesh, and the first stays unlit.
    EXPECT_STREQ(MatName("blown2.mesh"), "blown.mat");
    EXPECT_STREQ(MatName("blown1.mesh"), "led0.mat");
    At(20.5f);
    d->Poll();
    // Again before it ends: its time starts over.
    hud->Export(Message(Symbol("blow_streak"), DataNode(1)));
    // 1.2 s after the first message but 0.7 s after the second, so the indicator is lit thanks to
    // the restart.
    At(21.2f);
    d->Poll();
    EXPECT_STREQ(MatName("blown2.mesh"), "blown.mat");
    // 1.1 s after the second message its time has run out.
    At(21.6f);
    d->Poll();
    EXPECT_STREQ(MatName("blown2.mesh"), "led0.mat");
    EXPECT_EQ(d->BlownTimer(1), 0);
    // Only two indicators: any other index is told and changes nothing.
    NoticeCatcher notices;
    hud->Export(Message(Symbol("blow_streak"), DataNode(2)));
    hud->Export(Message(Symbol("blow_streak"), DataNode(-1)));
    EXPECT_EQ(notices.Notices().size(), 2u);
    // A rejected index must not start a timer for either indicator.
    EXPECT_EQ(d->BlownTimer(0), 0);
    EXPECT_EQ(d->BlownTimer(1), 0);
    // Out of the messages once exited; frames from outside reach nothing.
    d->Exit();
    hud->Export(Message(Symbol("blow_streak"), DataNode(0)));
    EXPECT_STREQ(MatName("blown1.mesh"), "led0.mat");
    delete hud;
}

TEST_F(BandStreakDisplayTest, AnEntryPastAMaterialListGivesNoMaterialWithOneNotice) {
    BandStreakDisplay *d = Full();
    NoticeCatcher notices;
    // There are digit materials for 0 to 9, so multiplier 10 has none. Repeating the same call
    // adds no further notices.
    for (int i = 0; i < 3; i++) d->SetInfo(10, 1, false);
    EXPECT_EQ(MatOf("mult.mesh"), nullptr);
    // A negative multiplier is out of range at the other end, and counts as a new change with its
    // own notice.
    d->SetInfo(-3, 1, false);
    EXPECT_EQ(MatOf("mult.mesh"), nullptr);
    EXPECT_EQ(notices.Notices().size(), 2u) << "one a change";
    // A file's shorter light list.
    d->RemoveProperty(Array("(led_mats 4)"));
    // Removed from the end backwards, so that index 3 is still the entry meant. Entries 0 to 2
    // remain.
    d->RemoveProperty(Array("(led_mats 3)"));
    // Multiplier 4 asks for light entry 3, which is now gone. Two lights need it, yet one notice
    // is added; the unlit lights still find entry 0.
    d->SetInfo(4, 2, false);
    EXPECT_EQ(MatOf("led0.mesh"), nullptr);
    EXPECT_STREQ(MatName("led2.mesh"), "led0.mat");
    EXPECT_EQ(notices.Notices().size(), 3u);
    delete d;
}

TEST_F(BandStreakDisplayTest, RecordsOfEveryRevision) {
    // Revisions 1 and 2 keep references and values after the directory part. From revision 3 they
    // come before it, with references just for a display that is its own directory. Revision 2
    // adds the player, and revision 4 the blown indicators.
    struct Case {
        int rev;
        bool own, before, refs, blown;
    } kCases[] = {
        {1, false, false, true, false}, {2, false, false, true, false}, {2, true, false, true, false},
        {3, false, true, false, false}, {3, true, true, true, false},   {4, true, true, true, true},
        {4, false, true, false, false},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(testing::Message() << "rev " << c.rev << (c.own ? " own" : " inside"));
        BandStreakDisplay *d = new BandStreakDisplay;
        d->SetName("streak", c.own ? static_cast<ObjectDir *>(d) : Main());
        ObjectDir *dir = c.own ? static_cast<ObjectDir *>(d) : Main();
        RndMesh *mesh = In<RndMesh>(dir, "m.mesh");
        RndMat *mat = Mat(dir, "m.mat");
        MemStream s;
        s << c.rev;
        auto refs = [&] {
            // The 1 and 2 are list lengths: one light material, then two lights that share a mesh.
            // Both differ from the defaults of five and none, so a list that was read can be told
            // from one left alone.
            s << "" << "" << "m.mat" << "" << 1 << "m.mat" << 2 << "m.mesh" << "m.mesh" << "" << 0 << "" << ""
              << "" << "";
            if (c.blown) s << "m.mesh" << "" << "m.mat" << 2.5f;
        };
        auto values = [&] {
            // The multiplier, the star power flag as one byte, then the number of lights. The 9
            // shows that a nonzero byte other than 1 reads as true.
            s << 3 << (unsigned char)9 << 4;
            if (c.rev >= 2) s << 1;
        };
        if (c.before) {
            if (c.refs) refs();
            values();
        }
        DirPart(s);
        if (!c.before) {
            refs();
            values();
        }
        EXPECT_TRUE(LoadAll(d, s));
        EXPECT_EQ(d->Multiplier(), 3);
        EXPECT_TRUE(d->StarPower());
        EXPECT_EQ(d->Lights(), 4);
        // Revision 1 has no player, which leaves the default of -1.
        EXPECT_EQ(d->Player(), c.rev >= 2 ? 1 : -1);
        EXPECT_EQ(d->LedMeshes().size(), c.refs ? 2u : 0u);
        EXPECT_EQ(d->LedMats().size(), c.refs ? 1u : 5u);
        // For a display inside Main() the parts live there too, so they are removed before the
        // next case makes parts with the same names.
        delete mesh;
        delete mat;
        delete d;
    }
    // Revisions 0 and 5 are refused, the display as it was.
    BandStreakDisplay *d = OwnMeter<BandStreakDisplay>("streak");
    NoticeCatcher notices;
    // Just outside the accepted revisions 1 to 4. The 7 that follows is not taken in: the
    // multiplier stays at its default of 1.
    for (int rev : {0, 5}) {
        MemStream s;
        s << rev << 7;
        LoadAll(d, s);
    }
    EXPECT_EQ(d->Multiplier(), 1);
    EXPECT_EQ(notices.Notices(),
              (std::vector<std::string>{"can't load BandStreakDisplay of rev 0", "can't load BandStreakDisplay of rev 5"}));
    delete d;
}

} // namespace
