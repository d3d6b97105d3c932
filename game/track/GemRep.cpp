/*
 * Shows one slot of a gem: its head parts, its tail with a glow line, and the tail's particles.
 * Showing a part links it into its template's list, from which the template draws it. Init
 * prepares a pooled representation, and SetType, Hit, Miss and Release then swap templates and
 * materials. Poll reshapes the tail. Done hides the parts, unhooks the group and hands the tail
 * back, and must come before the next Init. Glow settings collect in mGlowLine and reach the drawn
 * line only through SyncGlowLine.
 */
#include "game/track/GemRep.h"
#include "render/Line.h"
#include "game/track/GemPartTemplate.h"
#include "game/track/GemRepPool.h"
#include "game/track/GemRepTemplate.h"
#include "game/track/GraphicsUtl.h"
#include "render/Group.h"
#include "render/Mat.h"
#include "render/Part.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include <algorithm>
#include <cmath>
#include <cstring>

int GemRep::PartList::Size() const {
    int n = 0;
    for (Part *p = mFirst; p; p = p->mNext) n++;
    return n;
}

void GemRep::PartList::PushBack(Part *p) {
    p->mPrev = mLast;
    p->mNext = nullptr;
    if (mLast) {
        mLast->mNext = p;
    } else {
        mFirst = p;
    }
    mLast = p;
}

// The part must be in this list. Null links are read as being first and last, so removing an
// unlisted part would empty the list; SetShowing's test of mShowing prevents that.
void GemRep::PartList::Remove(Part *p) {
    if (p->mPrev) {
        p->mPrev->mNext = p->mNext;
    } else {
        mFirst = p->mNext;
    }
    if (p->mNext) {
        p->mNext->mPrev = p->mPrev;
    } else {
        mLast = p->mPrev;
    }
    p->mPrev = p->mNext = nullptr;
}

GemRep::Part::Part() : mTemplate(nullptr), mTrans(nullptr), mShowing(false), mPrev(nullptr), mNext(nullptr) {
    mAnims[0] = mAnims[1] = nullptr;
}

GemRep::Part::~Part() {
    // Takes the part off its template's list, which would otherwise keep a pointer to freed
    // memory.
    SetShowing(false);
    RemoveAnims();
}

void GemRep::Part::Setup(GemPartTemplate *temp, RndTransformable *trans) {
    ORV_ASSERT(temp);
    ORV_ASSERT(trans);
    mTrans = trans;
    SetTemplate(temp);
}

void GemRep::Part::SetTemplate(GemPartTemplate *temp) {
    if (temp == mTemplate) return;
    // The links belong to the old template's list, so the part leaves it before the pointer
    // changes and then joins the new one at the back.
    bool showing = mShowing;
    SetShowing(false);
    mTemplate = temp;
    SetShowing(showing);
}

void GemRep::Part::SetShowing(bool showing) {
    // Without a template there is no list to join, so the request is dropped and mShowing stays
    // false.
    if (showing == mShowing || !mTemplate) return;
    if (showing) {
        mTemplate->Instances().PushBack(this);
    } else {
        mTemplate->Instances().Remove(this);
    }
    mShowing = showing;
}

void GemRep::Part::RemoveAnims() {
    for (RndAnimatable *&a : mAnims) {
        delete a;
        a = nullptr;
    }
}

void GemRep::Part::FillXfm(Transform &xfm) {
    Multiply(mTemplate->Mesh()->LocalXfm(), mTrans->WorldXfm(), xfm);
}

void GemRep::Part::Draw() {
    Transform xfm;
    FillXfm(xfm);
    RndMesh *mesh = mTemplate->Mesh();
    // All parts of a template share this mesh, so its transform is set just before each draw.
    mesh->SetWorldXfm(xfm);
    mesh->DrawShowing(RndDrawable::kDrawNormal);
}

GemRep::GemRep(GemRepTemplate &temp, GemRepPool &pool)
    : mGroup(Orv::Object::New<RndGroup>()), mLine(Orv::Object::New<RndLine>()), mTail(nullptr), mParticles(nullptr), mTailStart(0), mTailEnd(0),
      mDelayIndex(0), mGlowScale(1.0f), mType(kTypeNormal), mState(kUnplayed), mSlot(-1), mFlags(kDirtyFlag),
      mPool(pool), mTemplate(temp) {
    std::fill(mDelay, mDelay + kDelaySize, 0.0f);
    mGlowLine.width = temp.GlowWidth();
    mLine->SetNumPoints(2);
    mGroup->AddObject(mLine, nullptr);
    mLine->SetTransParent(mGroup, false);
    SyncGlowLine();
    // 3, 0 and 1 are the kinds SetType also uses for these parts; slot 0 serves until Init gives
    // the real one.
    for (int i = kHead; i <= kBodyTop; i++) mParts[i].Setup(temp.PartTemplate(i == kHead ? 3 : i == kBody ? 0 : 1, 0), mGroup);
    mParts[kStarBase].Setup(temp.Fixed(GemRepTemplate::kStarBase), mGroup);
    mParts[kStarTop].Setup(temp.Fixed(GemRepTemplate::kStarTop), mGroup);
    mParts[kStar].Setup(temp.PartTemplate(5, 0), mGroup);
    mParts[kStarRing].Setup(temp.Fixed(GemRepTemplate::kStarRing), mGroup);
}

GemRep::~GemRep() {
    // The parts are destroyed after this body and unlist themselves then, so the templates must
    // outlive the representation. A tail still held is deleted here, not pooled.
    delete mGroup;
    delete mLine;
    delete mTail;
    delete mParticles;
}

void GemRep::Init(int slot, float x, float y, bool hasDuration, bool hopo, Type type, RndGroup *parent) {
    // State, slot and hopo flag are set before SetType, which reads all three. EnableDuration also
    // has to come before it, or the tail would get no material.
    mState = kUnplayed;
    mSlot = slot;
    mFlags = hopo ? (mFlags | kHopoFlag) : (mFlags & ~kHopoFlag);
    // Miss may have left the missed star here, and SetType does not set this part's template.
    mParts[kStar].SetTemplate(mTemplate.PartTemplate(5, slot));
    SetDuration(0, 0, 200.0f);
    if (hasDuration) EnableDuration();
    mGlowLine.showing = false;
    SetType(type);
    Transform &local = mGroup->LocalXfm();
    local.v.Set(x, y, 0);
    mGroup->SetDirty();
    if (parent) {
        parent->AddObject(mGroup, nullptr);
        mGroup->SetTransParent(parent, false);
    }
    mGroup->SetFrame(0, 1.0f);
    SyncGlowLine();
}

void GemRep::Done() {
    mParts[kBody].RemoveAnims();
    for (Part &p : mParts) p.SetShowing(false);
    UnhookAllParents(mGroup);
    KillDuration();
}

void GemRep::SetTailMat(RndMat *mat) {
    if (mTail) mTail->SetMat(mat);
}

void GemRep::SetType(Type type) {
    mType = type;
    // The tail's vertex colours are taken from its material, so a new type calls for a rebuild.
    mFlags |= kDirtyFlag;
    bool star = type == kTypeStar;
    for (int i = kHead; i <= kBodyTop; i++) mParts[i].SetShowing(!star);
    for (int i = kStarBase; i <= kStarRing; i++) mParts[i].SetShowing(star);
    int slot = mSlot < 0 ? 0 : mSlot;
    bool bonus = type == kTypeBonus;
    if (Hopo()) {
        mParts[kHead].SetTemplate(bonus ? mTemplate.Fixed(GemRepTemplate::kHopoBonusHead) : mTemplate.PartTemplate(4, slot));
    } else {
        mParts[kHead].SetTemplate(mTemplate.PartTemplate(3, slot));
    }
    // A missed gem keeps its missed body through later changes of type.
    if (mState == kMissed) {
        mParts[kBody].SetTemplate(mTemplate.PartTemplate(2, slot));
    } else {
        mParts[kBody].SetTemplate(bonus ? mTemplate.Fixed(GemRepTemplate::kBonusBody) : mTemplate.PartTemplate(0, slot));
    }
    mParts[kBodyTop].SetTemplate(bonus ? mTemplate.Fixed(GemRepTemplate::kBonusBodyTop) : mTemplate.PartTemplate(1, slot));
    mParts[kStarTop].SetTemplate(Hopo() ? mTemplate.PartTemplate(6, slot) : mTemplate.Fixed(GemRepTemplate::kStarTop));
    if (mTail) {
        SetTailMat(bonus ? mTemplate.TailBonus() : mTemplate.TailMat(slot));
        if (star) {
            mGlowLine.showing = true;
            mGlowLine.mat = mTemplate.GlowTight();
            mGlowLine.width = mTemplate.GlowTightWidth();
        } else if (bonus) {
            mGlowLine.mat = mTemplate.GlowBonus();
        } else {
            mGlowLine.mat = mTemplate.GlowMat(slot);
        }
    }
    // The showing calls above bring parts back, so a gem already hit has to be hidden again.
    if (mState == kHit) Hit();
    SyncGlowLine();
}

void GemRep::Hit() {
    mState = kHit;
    for (Part &p : mParts) p.SetShowing(false);
    if (mTail) {
        mGlowLine.showing = true;
        mGlowLine.width = mTemplate.GlowWidth();
        if (mType == kTypeStar) mGlowLine.mat = mTemplate.GlowStar();
    }
    SyncGlowLine();
}

void GemRep::Miss() {
    mState = kMissed;
    mParts[kBody].SetTemplate(mTemplate.PartTemplate(2, mSlot < 0 ? 0 : mSlot));
    mParts[kStar].SetTemplate(mTemplate.Fixed(GemRepTemplate::kStarMiss));
    if (mTail) {
        SetTailMat(mTemplate.TailMiss());
        mGlowLine.showing = false;
    }
    SyncGlowLine();
}

void GemRep::Release() {
    mState = kReleased;
    if (mTail) {
        SetTailMat(mTemplate.TailMiss());
        mGlowLine.showing = false;
    }
    SyncGlowLine();
}

void GemRep::EnableDuration() {
    // Init expects Done to have returned the last tail; taking a second would lose track of the
    // first.
    ORV_ASSERT_MSG(!mTail, "!mTail");
    if (mTail) return;
    mTail = mPool.GetTail();
    mGroup->AddObject(mTail, nullptr);
    mTail->SetTransParent(mGroup, false);
    // Clears the whammy history, so the tail doesn't start with the bends of an earlier use.
    std::fill(mDelay, mDelay + kDelaySize, 0.0f);
    mDelayIndex = 0;
}

void GemRep::KillDuration() {
    // Makes a repeated call harmless: Done comes here even when the tail was ended earlier.
    if (!mTail) return;
    mPool.ReturnTail(mTail);
    mTail = nullptr;
    mGlowLine.showing = false;
    delete mParticles;
    mParticles = nullptr;
    SyncGlowLine();
}

void GemRep::SetDuration(float tailStart, float tailEnd, float visible) {
    // Only the tail's own ends call for a rebuild; visible affects just the glow line.
    if (tailStart != mTailStart || tailEnd != mTailEnd) mFlags |= kDirtyFlag;
    mTailStart = tailStart;
    mTailEnd = tailEnd;
    mGlowLine.points[0].Set(0, tailStart, 0.16f);
    // The glow stops four widths short of the visible end: with tailEnd 250, visible 200 and width
    // 2 it ends at 192.
    mGlowLine.points[1].Set(0, std::min(tailEnd, visible - 4 * mGlowLine.width), 0.16f);
}

void GemRep::GetWorldXfm(Transform &xfm) { xfm = mGroup->WorldXfm(); }

// Reads the whammy history by distance along the tail, one sample per 2 units, so a bend travels
// away from the now bar. With mDelayIndex at 7, y of 10 reads five samples back, entry 2.
float GemRep::Delayed(float y) const {
    int d = (int)(y * 0.5f);
    // Rows past the line's length show the oldest value kept, never a value outside it.
    if (d < 0) d = 0;
    if (d >= kDelaySize) d = kDelaySize - 1;
    return mDelay[(mDelayIndex - d + kDelaySize) % kDelaySize];
}

// Weight 1 gives a and weight 0 gives b; 0.25 takes a quarter of a.
static Orv::Color Blend(const Orv::Color &a, const Orv::Color &b, float w) {
    return Orv::Color(a.r * w + b.r * (1 - w), a.g * w + b.g * (1 - w), a.b * w + b.b * (1 - w),
                      a.a * w + b.a * (1 - w));
}

// Reshapes a mesh with a fixed number of rows to the tail's present length. Rows not needed are
// folded together at the near end. With 10 sections of length 5 and a tail of 23, n is 4 and rest
// is 3: rows 0 to 5 lie at 0, rows 6 to 8 at 3, 8 and 13, row 9 at 21 and the tip at 23.
void GemRep::RebuildTail(const Orv::Color &color, bool held, float &maxWidth) {
    mFlags &= ~kDirtyFlag;
    mTail->LocalXfm().v.Set(0, mTailStart, 0);
    mTail->SetDirty();
    float length = mTailEnd - mTailStart;
    float section = mTemplate.SectionLength();
    int n = (int)(length / section);
    if (n < 0) {
        // Remembers the message across all tails, so it is reported once rather than on each
        // rebuild.
        static std::string sLast;
        const char *msg = "num_sections < 0, something's wrong";
        if (sLast != msg) {
            sLast = msg;
            DebugNotify(msg);
        }
        n = 0;
    }
    float rest = length - n * section;
    int total = mTemplate.NumSections();
    int spare = total - n;
    ORV_ASSERT_MSG(spare >= 0, "null_sections >= 0");
    // Keeps the row numbers inside the mesh when the tail needs more sections than it has.
    if (spare < 0) spare = 0;
    const RndMesh::VertVector &cs = mTemplate.CrossSection();
    int v = cs.size();
    RndMesh::VertVector &verts = mTail->Verts();
    // The rows below index the vertices directly, so a mesh of another size keeps its shape.
    if (verts.size() != v * (total + 1)) return;
    auto row = [&](int r, float y, float width) {
        for (int j = 0; j < v; j++) {
            RndMesh::Vert &out = verts[r * v + j];
            // Only the width across is scaled; each vertex also keeps the cross section's own
            // alpha, which shapes the tail's edges.
            out.pos.Set(cs[j].pos.x * width, y, cs[j].pos.z);
            out.color = color;
            out.color.a = cs[j].color.a;
        }
    };
    float newest = mDelay[mDelayIndex];
    int r = 0;
    for (; r < spare && r < total; r++) row(r, 0, 1 + newest);
    float y = rest;
    for (; r < total - 1; r++) {
        float w = 1 + Delayed(y);
        maxWidth = std::max(maxWidth, w);
        row(r, y, w);
        y += section;
    }
    // The last full row sits 3 units further on and takes half the bend, easing into the tip. With
    // n at 0 the spare rows have used it up and only the tip follows.
    if (r == total - 1) {
        row(r, y + 3.0f, 1 + 0.5f * Delayed(y));
        y += section;
    }
    // Width 0 draws all points of the last row together into a tip.
    row(total, y, 0);
    mTail->Sync(RndMesh::kSyncVerts);
}

void GemRep::UpdateParticles(float whammyLevel) {
    // Made on the first held poll of a star tail and kept until KillDuration.
    if (!mParticles) {
        RndParticleSys *src = mTemplate.TailParticles();
        if (!src) return;
        mParticles = NewRndCopy(src);
        mGroup->AddObject(mParticles, nullptr);
        mParticles->SetTransParent(mGroup, false);
        mParticles->SetShowing(true);
    }
    mParticles->LocalXfm().v.Set(0, mTailStart, 0);
    mParticles->SetDirty();
    // Particles past the tail's far end are freed; the limit is compared with their y, so it
    // includes the group's world position.
    float limit = mGroup->WorldXfm().v.y + mTailEnd;
    for (RndParticle *p = mParticles->ActiveParticles(); p;) {
        p = p->pos.y > limit ? mParticles->FreeParticle(p) : p->next;
    }
    mParticles->mEmitRate.Set(2 * whammyLevel, 2 * whammyLevel);
}

void GemRep::Poll(float ms, float visibleEnd, float whammy, float whammyLevel) {
    mGroup->SetFrame(ms * mTemplate.FramesPerMs(), 1.0f);
    if (!mTail) return;
    bool held = Held();
    if (held) {
        mDelayIndex = (mDelayIndex + 1) % kDelaySize;
        // One sample is stored per poll while held. A whammy of -0.5 stores 1.5, making the row
        // 2.5 times as wide; 0 leaves the width at 1.
        mDelay[mDelayIndex] = whammy * -3.0f;
    }
    RndMat *mat = mTail->Mat();
    Orv::Color color = mat ? mat->GetColor() : Orv::Color(1, 1, 1, 1);
    float maxWidth = 1 + mDelay[mDelayIndex];
    bool star = mType == kTypeStar;
    // A held tail is rebuilt on each poll because its bends move; any other only after a change.
    if ((mFlags & kDirtyFlag) || held) {
        if (held && star && mTemplate.TailStar()) color = Blend(mTemplate.TailStar()->GetColor(), color, whammyLevel);
        RebuildTail(color, held, maxWidth);
        if (held && star) UpdateParticles(whammyLevel);
    }
    Orv::Color glow;
    if (star && mTemplate.GlowWhammy() && mTemplate.GlowStar()) {
        glow = Blend(mTemplate.GlowWhammy()->GetColor(), mTemplate.GlowStar()->GetColor(), whammyLevel);
    } else {
        glow = mGlowLine.mat ? mGlowLine.mat->GetColor() : Orv::Color(1, 1, 1, 1);
    }
    glow.a *= 0.99f;
    mGlowLine.color = glow;
    if (held) {
        // The glow follows half of the tail's extra width and closes a fifth of the gap per poll:
        // a widest row of 3 gives a target of 2, so the scale goes from 1 to 1.2, then 1.36.
        float target = 1 + (maxWidth - 1) * 0.5f;
        mGlowScale += (target - mGlowScale) * 0.2f;
        mGlowLine.width = mTemplate.GlowWidth() * mGlowScale;
    } else {
        mGlowScale = 1.0f;
    }
    SyncGlowLine();
}

void GemRep::SyncGlowLine() {
    mLine->SetShowing(mGlowLine.showing);
    // Settings changed while hidden stay in mGlowLine and are passed on by the next sync that
    // shows the line.
    if (!mGlowLine.showing) return;
    mLine->SetWidth(mGlowLine.width);
    if (mLine->Mat() != mGlowLine.mat) mLine->SetMat(mGlowLine.mat);
    for (int i = 0; i < 2; i++) {
        mLine->SetPointPos(i, mGlowLine.points[i]);
        mLine->SetPointColor(i, mGlowLine.color);
    }
}
