#pragma once
#ifdef ORV_DEBUG
// A clip set of one positioned bone, and clips that move it along x at a frame a frame: for the
// distance map and the transition generator, whose results follow from where the bone stands.
#include "CharTestSupport.h"
#include "char/CharBone.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "char/ClipDistMap.h"
#include <vector>

class ClipSetTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        mSet = new CharClipSet;
        mSet->SetName("clips.pexa", mSet);
        mBone = Make<CharBone>("bone_a.trans", mSet);
        mBone->SetPosition(true);
        Transform x;
        x.Reset();
        x.v.Set(0, 0, 3);
        mBone->SetLocalXfm(x);
    }
    void TearDown() override {
        delete mSet;
        CharTest::TearDown();
    }
    // A clip over frames [start, end] whose bone_a lies at x = frame - delay, sampled every frame.
    CharClipSamples *Clip(const char *name, float start, float end, float delay = 0, float blend = 0) {
        CharClipSamples *c = new CharClipSamples;
        c->SetName(name, mSet);
        c->SetRange(start, end, 30);
        c->SetBlendWidth(blend);
        int n = (int)(end - start) + 1;
        c->Full().Set({Symbol("bone_a.pos")}, n, false);
        c->One().Set({}, 1, false);
        c->Delta().Set({}, n, false);
        c->Allocate();
        for (int i = 0; i < n; i++) {
            float *p = (float *)(c->Full().RawData() + i * c->Full().TotalSize() + c->Full().FindOffset(Symbol("bone_a.pos")));
            p[0] = start + i - delay;
            p[1] = 0;
            p[2] = 3;
        }
        return c;
    }
    // Every cell set from a table of rows, row 0 the top (highest B sample).
    static void Fill(ClipDistMap &m, const std::vector<std::vector<float>> &rows) {
        for (int r = 0; r < (int)rows.size(); r++)
            for (int i = 0; i < (int)rows[r].size(); i++) m.Cell(i, m.Height() - 1 - r) = rows[r][i];
    }
    CharClipSet *mSet = nullptr;
    CharBone *mBone = nullptr;
};
#endif
