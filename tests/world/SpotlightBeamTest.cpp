/*
 * Builds the meshes of a spotlight's beams and checks them vertex by vertex. Build puts one edited
 * BeamDef into the lamp, calls Generate and hands back that beam's mesh, or null when the beam was
 * refused. Flat beams are rows of four vertices running down -z, cones are rings of sixteen along
 * +y, and the indices used in the tests rest on that. The last tests look at placing, at the lens
 * and floor meshes, and at who owns the meshes after a copy.
 */
#include "WorldTestSupport.h"
#include "render/Flare.h"
#include "render/Mesh.h"

namespace {

class SpotlightBeamTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        mSpot = Make<Spotlight>("spot", mVenue);
    }
    // A spotlight with one beam set by `edit`, generated.
    RndMesh *Build(bool cone, std::function<void(Spotlight::BeamDef &)> edit = nullptr) {
        // The new beam is thereby entry 0. Clearing also drops the previous beam, so a mesh
        // pointer from an earlier Build should not be used after this.
        mSpot->Beams().clear();
        Spotlight::BeamDef b(mSpot);
        b.mIsCone = cone;
        if (edit) edit(b);
        mSpot->Beams().push_back(b);
        mSpot->Generate();
        return mSpot->Beams()[0].mBeam;
    }
    Spotlight *mSpot = nullptr;
};

TEST_F(SpotlightBeamTest, TheDefaultFlatBeamHasSevenRowsFadingOverItsFarHalf) {
    RndMesh *m = Build(false);
    ASSERT_TRUE(m);
    ASSERT_EQ(m->Verts().size(), 28);
    EXPECT_EQ(m->Faces().size(), 36u);
    // The first five rows are 12.5 apart and the last two cover the fading half: alpha at 66.667
    // is 1 - 16.667 / 50 = 0.667. Half-widths grow from 4 by 0.26 a unit, so 17 at 50; the last
    // row, at 100, has the width belonging to 83.333.
    const float kDist[] = {0, 12.5f, 25, 37.5f, 50, 66.667f, 100};
    const float kAlpha[] = {1, 1, 1, 1, 1, 0.667f, 0};
    const float kHalf[] = {4, 7.25f, 10.5f, 13.75f, 17, 21.333f, 25.667f};
    for (int k = 0; k < 7; k++) {
        SCOPED_TRACE(k);
        // Each row runs from left to right: outer, inner, inner, outer. The outer vertices have
        // alpha 0, so the beam fades towards its sides.
        const RndMesh::Vert &a = m->Verts()[4 * k], &b = m->Verts()[4 * k + 1], &d = m->Verts()[4 * k + 3];
        EXPECT_NEAR(a.pos.z, -kDist[k], 1e-3f);
        EXPECT_NEAR(b.color.a, kAlpha[k], 1e-3f);
        EXPECT_EQ(a.color.a, 0);
        EXPECT_NEAR(d.pos.x, kHalf[k], 1e-3f);
        EXPECT_NEAR(a.pos.x, -kHalf[k], 1e-3f);
        EXPECT_NEAR(d.tex.y, kDist[k] / 100, 1e-4f);
    }
    // Side borders 0.4 at the lamp and 9 at the far end.
    EXPECT_NEAR(m->Verts()[1].pos.x - m->Verts()[0].pos.x, 0.4f, 1e-4f);
    EXPECT_NEAR(m->Verts()[25].pos.x - m->Verts()[24].pos.x, 9.0f, 1e-3f);
    // Even and odd rows split their quads the other way; the last row closes like an even one.
    EXPECT_EQ(m->Faces()[0], RndMesh::Face(0, 4, 1));
    // Three quads between two rows make six triangles, so face 6 opens the second strip and face
    // 30 the last.
    EXPECT_EQ(m->Faces()[6], RndMesh::Face(4, 8, 9));
    EXPECT_EQ(m->Faces()[35], RndMesh::Face(23, 22, 27));
    EXPECT_EQ(m->Faces()[30], RndMesh::Face(20, 24, 21));
    EXPECT_EQ(m->Faces()[32], RndMesh::Face(21, 25, 22));
    EXPECT_EQ(m->TransParent(), mSpot);
    EXPECT_EQ(m->TransConstraint(), RndTransformable::kFaceCameraAroundZ);
}

TEST_F(SpotlightBeamTest, TheDefaultConeHasThreeRingsWithDarkSeams) {
    RndMesh *m = Build(true);
    ASSERT_TRUE(m);
    // These are three rings of 16 points. No quad joins the last point of a ring to its first, so
    // two bands of 15 quads give 60 faces.
    ASSERT_EQ(m->Verts().size(), 48);
    EXPECT_EQ(m->Faces().size(), 60u);
    EXPECT_NEAR(m->Verts()[16].pos.y, 50, 1e-4f);
    EXPECT_NEAR(m->Verts()[16].pos.x, 17, 1e-4f);
    EXPECT_NEAR(m->Verts()[32].pos.x, 30, 1e-4f);
    EXPECT_EQ(m->Verts()[32].color.a, 0);
    EXPECT_EQ(m->Verts()[16].color.a, 1);
    for (int seam : {15, 31, 47}) {
        SCOPED_TRACE(seam);
        EXPECT_EQ(m->Verts()[seam].color.r, 0);
        EXPECT_EQ(m->Verts()[seam].color.a, 0);
        EXPECT_EQ(m->Verts()[seam].tex.x, 1);
    }
    EXPECT_EQ(m->Faces()[59], RndMesh::Face(30, 47, 31));
    EXPECT_EQ(m->TransParent(), mSpot);
}

TEST_F(SpotlightBeamTest, BordersAndLengthsAtTheirEdges) {
    // The cone's middle ring and the flat beam's main part end at length * (1 - border). Border 2
    // gives -100: the cone clamps it to 0, the flat beam goes there in four steps of -25. A length
    // of 40 with border 0.5 gives 20, in four steps of 5.
    struct Case {
        const char *what;
        bool cone;
        float length, bottomBorder, sideBorder;
        int verts;
        // Cone: the middle ring's height; flat: the second row's distance.
        float midOrRow1;
    } kCases[] = {
        {"flat, no bottom border: one fade row, the last", false, 100, 0, 0.1f, 4 * 7, 100.0f / 6},
        {"cone, no bottom border: middle ring on the far one", true, 100, 0, 0.1f, 48, 100},
        {"cone, border past the length: middle ring at the lamp", true, 100, 2, 0.1f, 48, 0},
        {"flat, border past the length: main rows behind the lamp", false, 100, 2, 0.1f, 4 * (4 + 13), -25},
        {"flat, 40 long: raised to four main rows, one fade row", false, 40, 0.5f, 0.1f, 4 * 5, 5},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        RndMesh *m = Build(c.cone, [&](Spotlight::BeamDef &b) {
            b.mLength = c.length;
            b.mBottomBorder = c.bottomBorder;
        });
        ASSERT_TRUE(m);
        ASSERT_EQ(m->Verts().size(), c.verts);
        if (c.cone) EXPECT_NEAR(m->Verts()[16].pos.y, c.midOrRow1, 1e-3f);
        else EXPECT_NEAR(-m->Verts()[4].pos.z, c.midOrRow1, 1e-3f);
    }
    // A side border wider than the half-width meets on the centre line; the texture keeps w / 2r.
    RndMesh *m = Build(false, [](Spotlight::BeamDef &b) { b.mTopSideBorder = 3; });
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Verts()[1].pos.x, 0);
    EXPECT_EQ(m->Verts()[2].pos.x, 0);
    // The border is 3 times the half-width 4, so w = 12 over 2r = 8: the position is clamped, the
    // texture coordinate is not.
    EXPECT_FLOAT_EQ(m->Verts()[1].tex.x, 12.0f / 8);
}

TEST_F(SpotlightBeamTest, BeamsThatCannotBeBuiltAreSaidAndLeftOut) {
    const float kNan = std::nanf("");
    struct Case {
        const char *what;
        float length, bottomBorder, sideBorder;
    } kCases[] = {
        {"too many rows (flat only: a cone has 48 vertices)", 1e7f, 0.5f, 0.1f},
        {"negative length", -100, 0.5f, 0.1f},
        {"no length", 0, 0.5f, 0.1f},
        {"not a number", kNan, 0.5f, 0.1f},
        {"negative border", 100, -0.5f, 0.1f},
        {"infinite side border", 100, 0.5f, INFINITY},
    };
    for (bool cone : {false, true}) {
        for (const Case &c : kCases) {
            SCOPED_TRACE(std::string(c.what) + (cone ? " (cone)" : ""));
            // A cone's vertex count does not grow with its length, so the row limit cannot refuse
            // it. The comparison is false for the NaN length, which is therefore tried on both
            // shapes.
            if (cone && c.length > 1e6f) continue;
            NoticeCatcher notices;
            RndMesh *m = Build(cone, [&](Spotlight::BeamDef &b) {
                b.mLength = c.length;
                b.mBottomBorder = c.bottomBorder;
                b.mTopSideBorder = c.sideBorder;
            });
            // A refused beam stays in the list without a mesh and causes one notice that names the
            // lamp and the index.
            EXPECT_EQ(m, nullptr);
            ASSERT_EQ(notices.Notices().size(), 1u);
            EXPECT_NE(notices.Notices()[0].find("spot: beam 0"), std::string::npos);
        }
    }
}

TEST_F(SpotlightBeamTest, BeamsArePlacedByOffsetAndAngle) {
    Build(false, [](Spotlight::BeamDef &b) {
        // The offset is applied along the lamp's y and is not turned by the 90 degree angle.
        b.mOffset = 5;
        b.mAngleOffset = Vector2(0, 90);
    });
    RndMesh *flat = mSpot->Beams()[0].mBeam;
    EXPECT_TRUE(Near(flat->LocalXfm().v, Vector3(0, 5, 0)));
    // The strip's -z runs along the lamp's +y before the angle turns it.
    Build(false);
    Vector3 along;
    Multiply(Vector3(0, 0, -1), mSpot->Beams()[0].mBeam->LocalXfm().m, along);
    EXPECT_TRUE(Near(along, Vector3(0, 1, 0)));
    Build(true, [](Spotlight::BeamDef &b) { b.mAngleOffset = Vector2(90, 0); });
    Multiply(Vector3(0, 1, 0), mSpot->Beams()[0].mBeam->LocalXfm().m, along);
    EXPECT_TRUE(Near(along, Vector3(0, 0, 1)));
}

TEST_F(SpotlightBeamTest, MaterialsBuildBothBoardsAndCopiesOwnTheirMeshes) {
    RndMat *mat = Make<RndMat>("spot.mat", mVenue);
    Build(true);
    EXPECT_EQ(mSpot->FloorSpotMesh(), nullptr);
    // Setting the lens material alone is enough to make both boards, the lens and the floor spot.
    mSpot->SetProperty(Symbol("lens_material"), DataNode(mat));
    ASSERT_TRUE(mSpot->FloorSpotMesh());
    ASSERT_TRUE(mSpot->LensMesh());
    EXPECT_EQ(mSpot->LensMesh()->Verts().size(), 4);
    EXPECT_EQ(mSpot->FloorSpotMesh()->Faces()[1], RndMesh::Face(1, 3, 2));
    mSpot->SetProperty(Array("(beams 0 material)"), DataNode(mat));
    EXPECT_EQ(mSpot->Beams()[0].mBeam->Mat(), mat);
    Spotlight *copy = Make<Spotlight>("copy", mVenue);
    copy->Copy(mSpot, Orv::kCopyFull);
    ASSERT_EQ(copy->Beams().size(), 1u);
    ASSERT_TRUE(copy->Beams()[0].mBeam);
    EXPECT_NE(copy->Beams()[0].mBeam, mSpot->Beams()[0].mBeam);
    EXPECT_EQ(copy->Beams()[0].mBeam->Verts().size(), 48);
    EXPECT_EQ(copy->Beams()[0].mBeam->TransParent(), copy);
    EXPECT_NE(copy->LensMesh(), mSpot->LensMesh());
    EXPECT_EQ(copy->Flare()->TransParent(), copy);
    // The copy's material handle is its own: deleting the source leaves it whole.
    delete mSpot;
    mSpot = nullptr;
    EXPECT_EQ(copy->Beams()[0].mMat.Ptr(), mat);
    delete mat;
    // Deleting the material clears the handle instead of leaving it pointing at freed memory.
    EXPECT_EQ(copy->Beams()[0].mMat.Ptr(), nullptr);
}

} // namespace
