/*
 * Draws a driver's entry list over the screen as stacked tracks 40 pixels apart, with the title
 * above the oldest. Entries are taken newest first, so entry index, track number and mOffsets
 * index are the same. SetOffsets must run before anything calls GetX, since it fills the scale and
 * offsets that turn a frame into an x. Last, the message sources that feed the driver are asked to
 * draw themselves too.
 */
#include "char/CharDriverDisplay.h"
#ifdef ORV_DEBUG
#include "char/CharClip.h"
#include "char/CharClipDriver.h"
#include "char/CharDriver.h"
#include "char/CharDriverMidi.h"
#include "char/Character.h"
#include "math/Rect.h"
#include "math/Vec.h"
#include "obj/Data.h"
#include "obj/MsgSource.h"
#include "obj/ObjDirItr.h"
#include "render/Rnd.h"
#include "utl/MakeString.h"
#include <cmath>
#include <vector>

namespace {

void Rect(float x, float y, float w, float h, const Orv::Color &c) {
    TheRnd->DrawRect(Orv::Rect(x, y, w, h), c, nullptr, nullptr, nullptr);
}

void Text(const char *text, float x, float y, const Orv::Color &c) { TheRnd->DrawString(text, Vector2(x, y), c); }

std::vector<CharClipDriver *> Entries(CharDriver *driver) {
    std::vector<CharClipDriver *> v;
    for (CharClipDriver *e = driver->First(); e; e = e->mOlder) v.push_back(e);
    return v;
}

} // namespace

float DisplayCharDriver(CharDriver *driver, float y) {
    CharDriverDisplay d;
    return d.Draw(driver, y);
}

// One scale serves all tracks, fitted to the longest clip. With a width of 800, clips of frames 0
// to 8 and 2.5 to 4.5 give a scale of 100 and offsets of 5 and -195: the tracks run from 5 to 805
// and from 55 to 255, and mRightEdge is 805.
void CharDriverDisplay::SetOffsets(CharDriver *driver) {
    mOffsets.clear();
    mScale = 0;
    std::vector<CharClipDriver *> entries = Entries(driver);
    for (CharClipDriver *e : entries) {
        mOffsets.push_back(0);
        float len = e->mClip->EndFrame() - e->mClip->StartFrame();
        if (len > mScale) mScale = len;
    }
    // No entries, or only clips of no length: nothing to spread over the width.
    mScale = mScale > 0 ? mWidth / mScale : 0;
    float m = 1e30f;
    for (size_t k = 0; k < entries.size(); k++) {
        // Taking off only the whole part of the start frame keeps its fraction as an indent, so
        // whole frames line up between tracks.
        mOffsets[k] = -std::floor(entries[k]->mClip->StartFrame()) * mScale;
        float x = GetX((int)k, entries[k]->mClip->StartFrame());
        if (x < m) m = x;
    }
    mRightEdge = -1e30f;
    for (size_t k = 0; k < entries.size(); k++) {
        mOffsets[k] += 5 - m;
        float x = GetX((int)k, entries[k]->mClip->EndFrame());
        if (x > mRightEdge) mRightEdge = x;
    }
}

void CharDriverDisplay::DrawBeat(int k, float frame, const Orv::Color &c) {
    const char *text = frame == std::floor(frame) ? MakeString("%d", (int)frame) : MakeString("%.1f", frame);
    Text(text, GetX(k, frame) - 4, GetY(k) - 18, c);
}

void CharDriverDisplay::DrawCursor(int k, float frame) { Rect(GetX(k, frame), GetY(k) - 3, 1, 9, Orv::Color(1, 1, 0, 1)); }

void CharDriverDisplay::DrawTri(int k, float frame, const Orv::Color &c) {
    for (int i = 0; i <= 6; i++) Rect(GetX(k, frame) - i, GetY(k) + 3 + i, 2 * i + 1, 1, c);
}

void CharDriverDisplay::DrawTrack(CharClipDriver *entry, int k) {
    CharClip *clip = entry->mClip;
    float start = clip->StartFrame(), end = clip->EndFrame();
    Orv::Color white(1, 1, 1, 1);
    Rect(GetX(k, start), GetY(k), GetX(k, end) - GetX(k, start), 3, white);
    Text(clip->Name(), mRightEdge + 2, GetY(k) - 5, white);
    float step = mScale > 300 ? 0.1f : 1.0f;
    float first = step * std::ceil(start / step), last = first;
    bool any = false;
    for (float f = first; f < end; f += step) {
        float r = std::fmod(f, 2.0f);
        // fmod keeps the sign of f, so -1 has to become 1. Repeated steps of 0.1 drift, hence the
        // tolerance on both sides: a remainder of 1.99999 is even too.
        if (r < 0) r += 2;
        bool even = std::fabs(r) < 1e-4f || std::fabs(r - 2) < 1e-4f;
        float h = even ? 4 : 3;
        Rect(GetX(k, f), GetY(k) - h, 1, 2 * h + 3, even ? Orv::Color(0, 1, 0, 1) : Orv::Color(0, 0.75f, 0, 1));
        last = f;
        any = true;
    }
    if (start < 0 && 0 < end) DrawBeat(k, 0, white);
    DrawBeat(k, std::ceil(start), white);
    // A clip that spans no tick, such as 2.2 to 2.8 at a step of 1, has no first or last to label.
    if (any) {
        DrawBeat(k, first, white);
        DrawBeat(k, last, white);
    }
}

void CharDriverDisplay::DrawTransition(CharClipDriver *entry, int k, float frame, float length) {
    Rect(GetX(k, frame), GetY(k), GetX(k, frame + length) - GetX(k, frame), 3, Orv::Color(0, 0, 1, 0.4f));
    Rect(GetX(k, frame + entry->mBlendWidth * 0.5f) - 1, GetY(k) - 1, 3, 4, Orv::Color(0, 0, 1, 1));
}

float CharDriverDisplay::Draw(CharDriver *driver, float y) {
    mBaseY = y - 40;
    mWidth = (float)TheRnd->ScreenWidth() - 190;
    if (!driver) return y;
    // Frees a row below the newest track for what the sources draw: with y at 600, mBaseY becomes
    // 520 and the debug_draw message carries 572.
    if (dynamic_cast<CharDriverMidi *>(driver)) mBaseY -= 40;
    SetOffsets(driver);
    std::vector<CharClipDriver *> entries = Entries(driver);
    int n = (int)entries.size();
    Text(MakeString("%s: %.2f", PathName(driver), driver->LastBeat()), 5, GetY(n), Orv::Color(1, 1, 1, 1));
    for (int k = 0; k < n; k++) DrawTrack(entries[k], k);
    for (int k = 0; k + 1 < n; k++) {
        CharClipDriver *newer = entries[k], *older = entries[k + 1];
        // A node pairs a frame of the older clip with one of the newer, so its number appears on
        // both tracks.
        const std::vector<CharGraphNode> &nodes = older->mClip->FindNodes(newer->mClip);
        std::vector<float> olderX, newerX;
        for (size_t i = 0; i < nodes.size(); i++) {
            float xo = GetX(k + 1, nodes[i].curBeat), xn = GetX(k, nodes[i].nextBeat);
            // Labels near earlier ones stack up, 11 pixels each.
            float so = 0, sn = 0;
            for (size_t e = 0; e < i; e++) {
                if (std::fabs(olderX[e] - xo) < 8) so += 11;
                if (std::fabs(newerX[e] - xn) < 8) sn += 11;
            }
            olderX.push_back(xo);
            newerX.push_back(xn);
            const char *label = MakeString("%d", (int)i);
            Text(label, xo, GetY(k + 1) - 14 - so, Orv::Color(1, 0, 0, 1));
            Text(label, xn, GetY(k) + 1 + sn, Orv::Color(1, 0, 0, 1));
        }
        // With the older entry at frame 6 and a newer mDelay of 2, the older bar starts at 8 and
        // the newer one at its own current frame. A delay of -0.5 starts both half a frame before
        // the current frames.
        DrawTransition(older, k + 1, older->mFrame + newer->mDelay, newer->mBlendWidth);
        DrawTransition(newer, k, newer->mFrame + (newer->mDelay < 0 ? newer->mDelay : 0), newer->mBlendWidth);
    }
    for (int k = 0; k < n; k++) DrawCursor(k, entries[k]->mFrame);
    static DataArray *sMsg = nullptr;
    if (!sMsg) {
        sMsg = new DataArray(4);
        sMsg->Node(1) = DataNode(Symbol("debug_draw"));
    }
    // A driver outside a character has no beat of its own to show.
    Character *c = dynamic_cast<Character *>(driver->Dir());
    sMsg->Node(2) = DataNode(GetY(-1) + 12);
    sMsg->Node(3) = DataNode(c ? c->Beat() : 0.0f);
    if (ObjectDir::sMainDir) {
        // Sources are gathered before any is called, so a handler that changes the directory or a
        // sink list cannot upset the walk.
        std::vector<MsgSource *> targets;
        for (ObjDirItr<MsgSource> s(ObjectDir::sMainDir, true); s; ++s) {
            for (Orv::Object *sink : s->Sinks()) {
                if (sink == driver) {
                    targets.push_back(s);
                    break;
                }
            }
        }
        for (MsgSource *s : targets) s->Handle(sMsg, false);
    }
    return GetY(n);
}
#endif
