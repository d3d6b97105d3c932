/*
 * Simulates hanging strands and writes the result into their bones. SetRoot turns a bone chain
 * into points, Enter asks for a restart, and the next simulating Poll calls Reset before taking
 * its first step. A step walks a strand from the root down, handing the solved position and frame
 * of one bone to the next, and leaves a velocity in the point for the following poll. Load shares
 * its revision with the point reader through sLoadRev, and Replace drops strands whose bones are
 * going away.
 */
#include "char/CharHair.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/ObjStream.h"
#include "obj/PropSyncRefs.h"
#include "render/Graph.h"
#include "render/Utl.h"
#include "utl/BinStream.h"
#include <cmath>

// Holds the current revision except while Load runs, so a point streamed on its own is read in the
// newest layout.
int CharHair::sLoadRev = CharHair::HAIR_REV;

namespace {

// Compared with a squared length: for unit vectors it means a sine of about 1e-6 between them.
const float kTiny = 1e-12f;

// (a × b) normalized into out; false, leaving out alone, when a and b are (nearly) parallel.
bool CrossUnit(const Vector3 &a, const Vector3 &b, Vector3 &out) {
    Vector3 c;
    Cross(a, b, c);
    float l2 = LengthSquared(c);
    // Written as a negated test so that NaN fails it too; an infinite length is caught by the
    // second half.
    if (!(l2 > kTiny) || !std::isfinite(l2)) return false;
    out = c * (1.0f / std::sqrt(l2));
    return true;
}

// The parent's world transform, or the identity for a root with no parent.
Transform ParentWorld(RndTransformable *t) {
    Transform x;
    x.Reset();
    if (t && t->TransParent()) x = t->TransParent()->WorldXfm();
    return x;
}

// Vectors are rows here, so a is applied first and rot second: a frame given in the parent's space
// comes out in world space.
Orv::Matrix3 RowsTimes(const Orv::Matrix3 &a, const Orv::Matrix3 &rot) {
    Orv::Matrix3 out;
    Multiply(a, rot, out);
    return out;
}

}

CharHair::Point::Point(Orv::Object *owner)
    : mPos(0, 0, 0), mVel(0, 0, 0), mLastSpring(0, 0, 0), mSide(0, 0, 0), mBone(owner), mLength(0),
      mCollideType(0), mCollision(owner), mDistance(0), mAlignDist(0), mShowCollide(false) {}

CharHair::Strand::Strand(Orv::Object *owner) : mRoot(owner), mAngle(0), mPoints(owner) {}

// Turns the rest frame about its own x axis, since r is applied before mBaseMat. At 90 degrees c
// is 0 and s is 1, so the new y row is the base z row and the new z row is the negated base y row.
void CharHair::Strand::SetAngle(float degrees) {
    mAngle = degrees;
    float a = degrees * 0.0174532924f;
    // Cosine taken as the sine a quarter turn ahead.
    float c = Sine(a + 1.5707964f), s = Sine(a);
    Orv::Matrix3 r(1, 0, 0, 0, c, s, 0, -s, c);
    Multiply(r, mBaseMat, mAngledMat);
}

void CharHair::Strand::SetRoot(RndTransformable *root) {
    mRoot = root;
    // The angle outlives the points, so a root set later picks it up again through SetAngle.
    if (!root) {
        mPoints.Resize(0);
        return;
    }
    // Captured once, because the root is also the bone of the first point and Poll overwrites its
    // rotation. Reading the live rotation every frame would let the rest pose follow the
    // simulation.
    mBaseMat = root->LocalXfm().m;
    SetAngle(mAngle);
    std::vector<RndTransformable *> chain;
    for (RndTransformable *t = root; t; t = t->TransChildren().empty() ? nullptr : t->TransChildren().front()) {
        // A child list that leads back into the chain would never end.
        bool seen = false;
        for (RndTransformable *c : chain) seen = seen || c == t;
        if (seen) break;
        chain.push_back(t);
    }
    int n = (int)chain.size();
    mPoints.Resize(n);
    for (int i = 0; i < n; i++) mPoints[i].mBone = chain[i];
    // A point marks the far end of its bone, which is where the next bone starts, so point i - 1
    // takes its data from bone i. Only the y offset counts as length. With y offsets of 4 and 3 on
    // the second and third bones, the lengths become 4, 3 and, for the last point, 3 again.
    for (int i = 1; i < n; i++) {
        mPoints[i - 1].mLength = chain[i]->LocalXfm().v.y;
        mPoints[i - 1].mPos = chain[i]->WorldXfm().v;
    }
    // The chain holds at least the root here, so n - 1 is a valid index. The last bone has no
    // child to measure and borrows the length before it, or 5 when it is alone.
    Point &last = mPoints[n - 1];
    last.mLength = n > 1 ? mPoints[n - 2].mLength : 5.0f;
    const Transform &w = chain[n - 1]->WorldXfm();
    last.mPos = w.v + w.m.y * last.mLength;
}

void CharHair::Strand::Save(BinStream &s) const {
    s << mRoot << mAngle << mPoints << mBaseMat << mAngledMat;
}

void CharHair::Strand::Load(BinStream &s) {
    // Fields are restored directly and in the order Save wrote them. Going through SetRoot instead
    // would rebuild the points over the ones just read.
    s >> mRoot >> mAngle >> mPoints >> mBaseMat >> mAngledMat;
}

BinStream &operator<<(BinStream &s, const CharHair::Point &p) {
    // Motion state is left out, as is mShowCollide; the reader zeroes velocity, spring and side
    // itself.
    s << p.mPos << p.mBone << p.mLength << p.mCollideType << p.mCollision << p.mDistance << p.mAlignDist;
    return s;
}

BinStream &operator>>(BinStream &s, CharHair::Point &p) {
    s >> p.mPos >> p.mBone >> p.mLength >> p.mCollideType >> p.mCollision >> p.mDistance;
    if (CharHair::sLoadRev >= 2) {
        s >> p.mAlignDist;
    } else {
        // Older records have no such field. Zero means no blend band, so Poll uses the plain push
        // for the sphere and cylinder shapes.
        p.mAlignDist = 0;
    }
    p.mVel.Zero();
    p.mLastSpring.Zero();
    p.mSide.Zero();
    return s;
}

BinStream &operator<<(BinStream &s, const CharHair::Strand &st) {
    st.Save(s);
    return s;
}

BinStream &operator>>(BinStream &s, CharHair::Strand &st) {
    st.Load(s);
    return s;
}

bool PropSync(CharHair::Point &p, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol bone("bone"), collision("collision"), length("length"), distance("distance"),
        align_dist("align_dist"), collide_type("collide_type"), show_collide("show_collide");
    // The path ends on the point itself, which has no value to exchange but counts as found.
    if (i == prop->Size()) return true;
    Symbol name = prop->Sym(i);
    if (name == bone) return PropSync(p.mBone, val, prop, i + 1, op);
    if (name == collision) return PropSync(p.mCollision, val, prop, i + 1, op);
    if (name == length) return PropSync(p.mLength, val, prop, i + 1, op);
    if (name == distance) return PropSync(p.mDistance, val, prop, i + 1, op);
    if (name == align_dist) return PropSync(p.mAlignDist, val, prop, i + 1, op);
    if (name == collide_type) return PropSync(p.mCollideType, val, prop, i + 1, op);
    if (name == show_collide) return PropSync(p.mShowCollide, val, prop, i + 1, op);
    return false;
}

bool PropSync(CharHair::Strand &st, DataNode &val, DataArray *prop, int i, PropOp op) {
    static Symbol root("root"), angle("angle"), points("points");
    if (i == prop->Size()) return true;
    Symbol name = prop->Sym(i);
    if (name == root) {
        ORV_ASSERT(i + 1 == prop->Size() && op <= kPropInsert);
        if (op == kPropGet) {
            val = DataNode((Orv::Object *)st.Root());
        } else {
            // An object that is not a transform casts to null, and SetRoot then empties the
            // strand.
            st.SetRoot(dynamic_cast<RndTransformable *>(val.GetObj()));
        }
        return true;
    }
    if (name == angle) {
        // Edited through a copy so that a change passes through SetAngle; writing mAngle directly
        // would leave mAngledMat at the old angle.
        float a = st.Angle();
        bool r = PropSync(a, val, prop, i + 1, op);
        if (op != kPropGet) st.SetAngle(a);
        return r;
    }
    if (name == points) return PropSync(st.Points(), val, prop, i + 1, op);
    return false;
}

CharHair::CharHair()
    : mStiffness(0.04f), mTorsion(0.1f), mInertia(0.7f), mGravity(1.0f), mWeight(0.5f), mFriction(0.3f),
      mStrands(this), mReset(true), mSimulate(true) {}

CharHair::~CharHair() {}

// Only raises the flag. While simulation is off Poll returns before looking at it, so the restart
// waits until simulation is on again.
void CharHair::Enter() { mReset = true; }

void CharHair::PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) {
    for (Strand &s : mStrands) {
        // The root is listed both ways: Poll reads its position and its parent, and then writes
        // the root as the first bone.
        changedBy.push_back(s.mRoot.Target());
        change.push_back(s.mRoot.Target());
    }
}

// Recomposes the chain from the parent's world transform and the bones' local transforms as they
// stand, without moving a bone. Strands without a root or without points are skipped, which also
// keeps the n - 1 index below valid.
void CharHair::Reset() {
    for (Strand &s : mStrands) {
        if (!s.mRoot || s.mPoints.empty()) continue;
        Transform t = ParentWorld(s.mRoot);
        int n = (int)s.mPoints.size();
        for (int i = 0; i < n; i++) {
            Point &p = s.mPoints[i];
            if (p.mBone) {
                Transform next;
                Multiply(p.mBone->LocalXfm(), t, next);
                t = next;
            }
            p.mSide = t.m.z;
            p.mVel.Zero();
            p.mLastSpring.Zero();
            // The start of this bone is the end of the one before. The last point has no following
            // bone and is placed after the loop by its length.
            if (i > 0) s.mPoints[i - 1].mPos = t.v;
        }
        Point &last = s.mPoints[n - 1];
        last.mPos = t.v + t.m.y * last.mLength;
    }
}

void CharHair::Poll() {
    if (mStrands.empty() || !mSimulate) return;
    if (mReset) {
        Reset();
        mReset = false;
    }
    // Added to the height once per poll: with mGravity at 1 it is about -0.0643. It reaches the
    // velocity through the inertia term at the end of the step.
    const float g = mGravity * (1.0f / 60.0f) * -9.8f / 2.54f;
    const float h = -mWeight * 0.5f;
    for (Strand &s : mStrands) {
        if (!s.mRoot) continue;
        // P is where the current bone starts and F is the frame it would rest in. The first F
        // comes from the stored angled matrix and the parent, not from the root's own rotation,
        // which the last poll replaced.
        Vector3 P = s.mRoot->WorldXfm().v;
        Orv::Matrix3 F = RowsTimes(s.mAngledMat, ParentWorld(s.mRoot).m);
        Point *prev = nullptr;
        for (Point &p : s.mPoints) {
            if (!p.mBone) continue;
            // Kept from before any movement, so the inertia term sees the whole displacement of
            // this poll, corrections included.
            Vector3 old = p.mPos;
            p.mPos += p.mVel;
            p.mPos.z += g;
            Vector3 d = p.mPos - P;
            float len = Length(d);
            Vector3 dir;
            if (len > 1e-6f && std::isfinite(len)) {
                // Scales the offset back to the bone's length. For length 4 and distance 5, k is
                // -0.2 and the point moves 1 back toward P. With mWeight at 0.5, h is -0.25, so
                // the previous point gains a velocity of 0.25 toward this one. That velocity was
                // already computed in this poll, so the tug shows in the next.
                float k = p.mLength / len - 1;
                if (prev) prev->mVel += d * (h * k);
                p.mPos += d * k;
                dir = d * (1.0f / len);
            } else {
                // On the previous point: hang along the rest direction.
                dir = F.y;
                p.mPos = P + dir * p.mLength;
            }
            // Below the first bone F is the solved frame of the bone before, so a strand at rest
            // runs straight on from it; the bones' own local bends play no part.
            Vector3 rest = P + F.y * p.mLength;
            Vector3 t;
            if (mTorsion == 0) {
                t = p.mSide;
            } else if (mTorsion == 1) {
                t = F.z;
            } else {
                // With mTorsion at 0.1 the side target is one tenth the frame's z axis and nine
                // tenths the side of the last poll, so twist follows the parent slowly.
                t = F.z * mTorsion + p.mSide * (1 - mTorsion);
            }
            if (p.mCollision) {
                const Transform &cw = p.mCollision->WorldXfm();
                const Vector3 &S = cw.v;
                Vector3 e = p.mPos - S;
                float dist = p.mDistance, band = p.mAlignDist;
                switch (p.mCollideType) {
                case 0: {
                    float ey = Dot(e, cw.m.y);
                    // Keeps the point at least dist along the shape's y axis, by scaling the
                    // offset from its origin rather than lifting straight up. With dist 2, an
                    // offset of (3, 1, 0) in the shape's axes becomes (6, 2, 0). Height zero is
                    // skipped because it cannot be scaled.
                    if (ey < dist && ey != 0) p.mPos += e * (dist / ey - 1);
                    break;
                }
                case 1: {
                    float l2 = LengthSquared(e);
                    // Pushes the point out to the sphere's surface: at distance 2 with dist 3 the
                    // offset grows by half. A point exactly at the centre has no direction to go
                    // and stays.
                    if (l2 < dist * dist && l2 > 0) p.mPos += e * (dist / std::sqrt(l2) - 1);
                    break;
                }
                case 2: {
                    float l2 = LengthSquared(e);
                    if (band > 0) {
                        // Keeps the point inside the sphere. In the band below the surface the
                        // side target turns gradually outward: with dist 5 and band 2 it starts at
                        // 3, and at distance 4 w is 0.5. Past 5 the point is pulled back to the
                        // surface and the side target is fully outward.
                        float inner = dist - band;
                        if (!(l2 > inner * inner) || !(l2 > 0)) break;
                        float l = std::sqrt(l2);
                        Vector3 n = e * (1.0f / l);
                        if (l > dist) {
                            t = n;
                            p.mPos += n * (dist - l);
                        } else {
                            float w = (l - inner) / band;
                            if (w == 1) {
                                t = n;
                            } else if (w != 0) {
                                t = n * w + t * (1 - w);
                            }
                        }
                    } else if (dist * dist < l2) {
                        p.mPos += e * (dist / std::sqrt(l2) - 1);
                    }
                    break;
                }
                case 3: {
                    // Dropping the part along the shape's x axis leaves the distance from that
                    // axis, so the shape is a cylinder of unlimited length.
                    Vector3 ep = e - cw.m.x * Dot(e, cw.m.x);
                    float r2 = LengthSquared(ep);
                    if (!(r2 > 0)) break;
                    float r = std::sqrt(r2);
                    if (band > 0) {
                        // Here the band lies outside the surface, and w rises from 0 at its outer
                        // edge to 1 at dist.
                        float outer = dist + band;
                        if (!(r2 < outer * outer)) break;
                        Vector3 m = ep * (-1.0f / r);
                        if (r < dist) {
                            t = m;
                            // m points toward the axis and r - dist is negative, so the product
                            // moves the point outward to the surface.
                            p.mPos += m * (r - dist);
                        } else {
                            float w = (outer - r) / band;
                            if (w == 1) {
                                t = m;
                            } else if (w != 0) {
                                t = m * w + t * (1 - w);
                            }
                        }
                    } else if (r2 < dist * dist) {
                        p.mPos += ep * (dist / r - 1);
                    }
                    break;
                }
                default:
                    break;
                }
            }
            Orv::Matrix3 B;
            B.y = dir;
            // A side target along the segment keeps the last side axis, then the frame's own.
            if (!CrossUnit(dir, t, B.x) && !CrossUnit(dir, p.mSide, B.x) && !CrossUnit(dir, F.z, B.x) &&
                !CrossUnit(dir, F.x, B.x))
                B.x = F.x;
            // B.x is at right angles to both the bone and the side target, so z comes out as the
            // part of that target perpendicular to the bone. It becomes the side remembered for
            // the next poll.
            Cross(B.x, B.y, B.z);
            p.mSide = B.z;
            // Bones are written from the root down, so a parent is already final when its child's
            // world transform is set.
            p.mBone->SetWorldXfm(Transform(B, P));
            Vector3 spring = rest - p.mPos;
            // Pull toward rest, plus the change in that pull since the last poll, plus a share of
            // the distance moved. With the default settings, a spring of 1 after 0.5 and a move of
            // 2 give 0.04 + 0.15 + 1.4 = 1.59.
            p.mVel = spring * mStiffness - (p.mLastSpring - spring) * mFriction + (p.mPos - old) * mInertia;
            p.mLastSpring = spring;
            // The next bone starts from the position after collision and inherits this bone's
            // frame.
            P = p.mPos;
            F = B;
            prev = &p;
        }
    }
}

// The debug graph exists in the debug configuration only.
void CharHair::Highlight() {
#ifdef ORV_DEBUG
    // Red lines follow the bones' local transforms, white lines the simulated points, and blue
    // lines run along the negative side axes.
    RndGraph *graph = RndGraph::GetOneFrame();
    if (!graph) return;
    const Orv::Color red(1, 0, 0, 1), blue(0, 0, 1, 1), white(1, 1, 1, 1);
    for (Strand &s : mStrands) {
        if (!s.mRoot) continue;
        Transform t = ParentWorld(s.mRoot);
        Transform parent = t;
        bool first = true;
        Vector3 last;
        for (Point &p : s.mPoints) {
            if (!p.mBone) continue;
            Transform next;
            Multiply(p.mBone->LocalXfm(), t, next);
            t = next;
            if (!first) graph->AddLine(last, t.v, red);
            last = t.v;
            first = false;
        }
        if (!s.mPoints.empty()) graph->AddLine(last, t.v + t.m.y * s.mPoints.back().mLength, red);
        Vector3 rootPos = s.mRoot->WorldXfm().v;
        Orv::Matrix3 F = RowsTimes(s.mAngledMat, parent.m);
        graph->AddLine(rootPos, rootPos + F.z * -5.0f, blue);
        Vector3 from = rootPos;
        for (Point &p : s.mPoints) {
            graph->AddLine(from, p.mPos, white);
            graph->AddLine(p.mPos, p.mPos + p.mSide * -5.0f, blue);
            from = p.mPos;
            if (!p.mShowCollide || !p.mCollision) continue;
            const Transform &cw = p.mCollision->WorldXfm();
            Vector3 e = p.mPos - cw.v;
            float l = Length(e);
            if (p.mCollideType == 1 || p.mCollideType == 2) {
                // Red marks a point on the wrong side: too near for type 1, which keeps points
                // out, too far for type 2, which keeps them in.
                bool bad = p.mCollideType == 1 ? l < p.mDistance : l > p.mDistance;
                UtilDrawSphere(cw.v, p.mDistance, bad ? red : white, 8);
            } else if (p.mCollideType == 3) {
                Vector3 ep = e - cw.m.x * Dot(e, cw.m.x);
                bool bad = Length(ep) < p.mDistance;
                UtilDrawCylinder(cw, p.mDistance, 24, bad ? red : white, 8);
            }
        }
    }
#endif
}

void CharHair::Replace(Orv::Object *from, Orv::Object *to) {
    // Null both when the object is going away and when its replacement is not a transform; either
    // way the strand is marked for removal.
    RndTransformable *t = dynamic_cast<RndTransformable *>(to);
    // Every handle on `from` is re-pointed before any strand moves: moving a strand still on
    // an object being destroyed would convert that object.
    std::vector<bool> drop(mStrands.size(), false);
    for (size_t i = 0; i < mStrands.size(); i++) {
        Strand &s = mStrands[i];
        if (s.mRoot.Target() == from) {
            s.SetRoot(t);
            if (!t) drop[i] = true;
            // SetRoot has just rebuilt or emptied the points, so the old bone handles are gone.
            continue;
        }
        for (Point &p : s.mPoints) {
            if (p.mBone.Target() != from) continue;
            p.mBone = t;
            if (!t) drop[i] = true;
        }
    }
    // Runs backward because erasing shifts later strands down. With 1 and 3 marked, removing 3
    // first leaves 1 at its index.
    for (size_t i = mStrands.size(); i-- > 0;) {
        if (drop[i]) mStrands.erase(mStrands.begin() + i);
    }
}

DataNode CharHair::Handle(DataArray *msg, bool warn) {
    // Both base handlers are asked quietly, so an unknown message is reported once at most, by the
    // last line.
    DataNode r = RndPollable::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    r = Orv::Object::Handle(msg, false);
    if (r.Type() != kDataUnhandled) return r;
    return UnhandledMsg(msg, warn);
}

bool CharHair::SyncProperty(DataArray *path, DataNode &val, PropOp op) {
    static Symbol stiffness("stiffness"), torsion("torsion"), inertia("inertia"), gravity("gravity"),
        weight("weight"), friction("friction"), simulate("simulate"), strands("strands");
    Symbol name = path->Sym(0);
    if (name == stiffness) return PropSync(mStiffness, val, path, 1, op);
    if (name == torsion) return PropSync(mTorsion, val, path, 1, op);
    if (name == inertia) return PropSync(mInertia, val, path, 1, op);
    if (name == gravity) return PropSync(mGravity, val, path, 1, op);
    if (name == weight) return PropSync(mWeight, val, path, 1, op);
    if (name == friction) return PropSync(mFriction, val, path, 1, op);
    if (name == simulate) return PropSync(mSimulate, val, path, 1, op);
    // Strand and point settings are reached by the rest of the path, through the PropSync
    // overloads above.
    if (name == strands) return PropSync(mStrands, val, path, 1, op);
    return false;
}

void CharHair::Save(BinStream &s) {
    s << HAIR_REV;
    Orv::Object::Save(s);
    s << mStiffness << mTorsion << mInertia << mGravity << mWeight << mFriction;
    s << mStrands;
    s << mSimulate;
}

void CharHair::Load(BinStream &s) {
    int rev;
    s >> rev;
    // Must be set before the strands are read: the point reader has no other way to learn whether
    // mAlignDist is in the record.
    sLoadRev = rev;
    Orv::Object::Load(s);
    s >> mStiffness >> mTorsion >> mInertia >> mGravity >> mWeight >> mFriction;
    s >> mStrands;
    s >> mSimulate;
    sLoadRev = HAIR_REV;
}

void CharHair::Copy(const Orv::Object *from, Orv::CopyType type) {
    Orv::Object::Copy(from, type);
    const CharHair *h = dynamic_cast<const CharHair *>(from);
    // A copy onto itself stops here, before the strands are assigned from themselves. mReset is
    // not copied, so a pending restart stays with its own object.
    if (!h || h == this) return;
    mStiffness = h->mStiffness;
    mInertia = h->mInertia;
    mGravity = h->mGravity;
    mWeight = h->mWeight;
    mFriction = h->mFriction;
    mTorsion = h->mTorsion;
    mStrands = h->mStrands;
    mSimulate = h->mSimulate;
}
