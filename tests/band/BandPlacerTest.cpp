/*
 * Gives a BandPlacer small hand-built proxies and checks where it puts them. The placer hangs the
 * proxy under its own placement node, and that node holds the inverse of the center's transform,
 * so center, proxy and placement cancel out and the center lands on the placer itself. A center
 * that is missing or cannot be inverted leaves the previous placement in force with a single
 * notice. The rest covers reading two older record layouts and setting the proxy and center
 * through properties.
 */
#include "BandTestSupport.h"
#include "band/BandPlacer.h"
#include "math/Rot.h"
#include "render/Dir.h"
#include <cmath>

namespace {

class BandPlacerTest : public BandTest {
protected:
    // A proxy holding `center` as a direct child, the proxy's own transform the identity.
    RndDir *Proxy(const char *name, const Transform &centerXfm) {
        RndDir *d = OwnMeter<RndDir>(name);
        RndGroup *c = In<RndGroup>(d, "center");
        // The center is parented before its local transform is written, so centerXfm is its offset
        // from the proxy.
        c->SetTransParent(d, false);
        c->SetLocalXfm(centerXfm);
        return d;
    }
    static Transform Rot(const Orv::Matrix3 &m, const Vector3 &v) {
        Transform t;
        t.m = m;
        t.v = v;
        return t;
    }
};

TEST_F(BandPlacerTest, TheCenterLandsOnThePlacer) {
    // kTurn is a quarter turn about z. The expected placement is minus the dot product of the
    // position with each row of the matrix: (4, 0, 1) against the rows (0, 1, 0), (-1, 0, 0) and
    // (0, 0, 1) gives 0, -4 and 1, hence (0, 4, -1).
    const Orv::Matrix3 kTurn(0, 1, 0, -1, 0, 0, 0, 0, 1), kId;
    const struct {
        Orv::Matrix3 m;
        Vector3 pos;
        Vector3 placement;
    } cases[] = {{kId, Vector3(1, 2, 3), Vector3(-1, -2, -3)}, {kTurn, Vector3(4, 0, 1), Vector3(0, 4, -1)}};
    for (const auto &c : cases) {
        BandPlacer *p = Make<BandPlacer>("placer");
        // Away from the origin, so that a center left at the origin cannot pass for one placed on
        // the placer.
        p->SetLocalXfm(Rot(kId, Vector3(10, 20, 30)));
        p->SetCenter("center");
        RndDir *d = Proxy("proxy.pexa", Rot(c.m, c.pos));
        p->SetProxyDir(d);
        EXPECT_TRUE(Near(p->Placement()->LocalXfm().v, c.placement));
        // Read through the whole chain: placer, placement, proxy, center.
        Transform centerWorld = d->Find<RndTransformable>("center")->WorldXfm();
        EXPECT_TRUE(Near(centerWorld.v, p->WorldXfm().v)) << c.pos.x;
        for (int i = 0; i < 3; i++) EXPECT_TRUE(Near(centerWorld.m[i], p->WorldXfm().m[i])) << i;
        // None: the proxy is let go.
        p->SetProxyDir(nullptr);
        // Letting go detaches the proxy but does not destroy it, so the test still deletes it.
        EXPECT_EQ(d->TransParent(), nullptr);
        delete d;
        delete p;
    }
}

TEST_F(BandPlacerTest, APlacementProblemIsToldOnceAndTheLastPlacementKept) {
    BandPlacer *p = Make<BandPlacer>("placer");
    p->SetCenter("center");
    RndDir *good = Proxy("good.pexa", Translation(1, 2, 3));
    p->SetProxyDir(good);
    NoticeCatcher n;
    p->SetCenter("nowhere");
    p->SetProxyDir(good);
    p->SetProxyDir(good);
    // Three calls follow the catcher, two of them giving the proxy while the center is missing,
    // yet one notice comes out.
    EXPECT_EQ(n.Notices(), std::vector<std::string>{"main/placer Could not find center nowhere in good.pexa"});
    EXPECT_TRUE(Near(p->Placement()->LocalXfm().v, Vector3(-1, -2, -3)));
    EXPECT_EQ(good->TransParent(), p->Placement()) << "still shown";
    // A center flattened to nothing has no inverse.
    n.Clear();
    Transform flat = Translation(5, 5, 5);
    // One zero row makes the determinant 0 while the position stays ordinary.
    flat.m.z.Set(0, 0, 0);
    RndDir *bad = Proxy("flat.pexa", flat);
    p->SetCenter("center");
    p->SetProxyDir(bad);
    p->SetProxyDir(bad);
    EXPECT_EQ(n.Notices().size(), 1u);
    const Transform &x = p->Placement()->LocalXfm();
    EXPECT_TRUE(Near(x.v, Vector3(-1, -2, -3)));
    // An infinity or NaN in one component makes the sum non-finite too, so one check covers a row.
    for (int i = 0; i < 3; i++) EXPECT_TRUE(std::isfinite(x.m[i].x + x.m[i].y + x.m[i].z));
    p->SetProxyDir(nullptr);
    delete good;
    delete bad;
}

TEST_F(BandPlacerTest, RecordsOfEveryRevisionRead) {
    BandPlacer *p = Make<BandPlacer>("placer");
    p->SetCenter("hips");
    p->SetLocalXfm(Translation(1, 2, 3));
    BandPlacer *back = RoundTrip(p, "back");
    EXPECT_STREQ(back->Center(), "hips");
    EXPECT_EQ(back->LocalXfm().v, Vector3(1, 2, 3));

    MemStream parts;
    p->RndDrawable::Save(parts);
    p->RndTransformable::Save(parts);
    std::string body(parts.Buffer(), parts.BufferSize());
    MemStream obj;
    p->Orv::Object::Save(obj);
    std::string objPart(obj.Buffer(), obj.BufferSize());
    // Revision 0 is the drawable and transformable parts followed by a type symbol; revision 1
    // puts the object part in front and has no symbol. Neither stores a center.
    const struct {
        int rev;
        bool object, type;
    } cases[] = {{0, false, true}, {1, true, false}};
    for (const auto &c : cases) {
        MemStream s;
        s << c.rev;
        if (c.object) s.Write(objPart.data(), (int)objPart.size());
        s.Write(body.data(), (int)body.size());
        if (c.type) s << Symbol("");
        BandPlacer *old = Make<BandPlacer>("old");
        // A center set beforehand shows that loading a record without one empties it.
        old->SetCenter("kept?");
        // Writing left the position at the end of the stream.
        s.Seek(0, BinStream::kSeekBegin);
        old->Load(s);
        // At the end of the stream, so no part of the old layout was left unread.
        EXPECT_TRUE(s.Eof()) << c.rev;
        EXPECT_STREQ(old->Center(), "") << c.rev;
        EXPECT_EQ(old->LocalXfm().v, Vector3(1, 2, 3)) << c.rev;
        delete old;
    }
}

TEST_F(BandPlacerTest, PropertiesSetTheProxyAndCenter) {
    BandPlacer *p = Make<BandPlacer>("placer");
    RndDir *d = Proxy("proxy.pexa", Translation(0, 0, 1));
    p->SetProperty(Symbol("center"), DataNode("center"));
    p->SetProperty(Symbol("proxy"), DataNode((Orv::Object *)d));
    EXPECT_EQ(p->Proxy(), d);
    EXPECT_TRUE(Near(p->Placement()->LocalXfm().v, Vector3(0, 0, -1)));
    EXPECT_EQ(p->Property(Symbol("proxy"))->GetObj(), d);
    // Not a directory: no proxy.
    p->SetProperty(Symbol("proxy"), DataNode((Orv::Object *)p));
    EXPECT_EQ(p->Proxy(), nullptr);
    // Refusing the new object also detaches the old proxy, as setting none does.
    EXPECT_EQ(d->TransParent(), nullptr);
    delete d;
}

} // namespace
