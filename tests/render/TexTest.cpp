#include "RndTestSupport.h"
#include "obj/LoadMgr.h"
#include "render/Tex.h"

namespace {

class TexTest : public RndTest {
protected:
    void TearDown() override {
        TheLoadMgr.SetCacheMode(false);
        TheLoadMgr.SetPlatform(kPlatformPS2);
        RndTest::TearDown();
    }
};

TEST_F(TexTest, EmptyTextureRecordRoundTrips) {
    RndTex *t = Make<NullTex>("t.tex");
    t->SetBitmap(64, 32, 8, RndTex::kRegular, false);
    t->SetMipMapK(-2.0f);
    RndTex *back = RoundTrip(t, "back.tex");
    EXPECT_EQ(back->Width(), 64);
    EXPECT_EQ(back->Height(), 32);
    EXPECT_EQ(back->Bpp(), 8);
    EXPECT_EQ(back->MipMapK(), -2.0f);
    EXPECT_EQ(back->Bitmap().Order(), RndBitmap::kABGR_GS);
    EXPECT_EQ(back->Bitmap().PaletteBytes(), 1024);
}

}
