#pragma once
// The PS2 renderer started on the graphics stand-ins, in either drain policy, with the
// renderer's test configuration; device faults fail the test.
#include "support/WorkingFolder.h"
#include "math/Trig.h"
#include "obj/Data.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "obj/AutoTimer.h"
#include "os/Frame.h"
#include "os/System.h"
#include "platform/ee/Clock.h"
#include "platform/gs/DeviceFault.h"
#include "platform/gs/DmacControl.h"
#include "platform/gs/Gs.h"
#include "platform/gs/GsRegs.h"
#include "platform/gs/GsStandIn.h"
#include "platform/gs/RegsControl.h"
#include "render/NullRnd.h"
#include "render/Overlay.h"
#include "render/RndTestSupport.h"
#include "render_ps2/PsRnd.h"
#include "render_ps2/PsTex.h"
#include "support/Failure.h"
#include "utl/Heap.h"
#include "utl/Mem.h"
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

inline std::vector<std::string> &PsFaults() {
    static std::vector<std::string> sFaults;
    return sFaults;
}

// The renderer's handle heap, where face packets live: made once for the test program.
inline int RndHandleHeap() {
    static int sHeap = [] {
        if (MemFindHeap("rnd") < 0) AddHeap("rnd", 4 << 20, true, Heap::kFirstFit, 0);
        return MemFindHeap("rnd");
    }();
    return sHeap;
}

class PsRndTest : public testing::TestWithParam<DmacDrain> {
protected:
    void SetUp() override {
        DataInit();
        DataArray *config = DataReadString(RndTestConfig().c_str());
        SetSystemConfig(config);
        config->Release();
        ObjectDir::Init();
        TrigTableInitSize(32);
        AutoTimer::Init(nullptr);
        GraphicsPowerOn();
        DmacSetDrainMode(GetParam());
        RegSetWaitLimit(1000);
        PsFaults().clear();
        mOldFault = DeviceSetFaultHandler([](const char *text) { PsFaults().push_back(text); });
        TheRnd = &ThePsRnd;
        ThePsRnd.Init();
        // The configuration's overlay that shows itself would draw over every frame's pixels.
        if (RndOverlay *o = RndOverlay::Find(Symbol("two"), false)) o->SetShowing(false);
        ASSERT_TRUE(PsFaults().empty()) << PsFaults()[0];
    }
    void TearDown() override {
        ThePsRnd.SetSync(false);
        ThePsRnd.Terminate();
        EXPECT_TRUE(PsFaults().empty()) << PsFaults()[0];
        DeviceSetFaultHandler(mOldFault);
        GraphicsPowerOn();
        TheRnd = &TheNullRnd;
        ObjectDir::sMainDir->DeleteObjects();
        AutoTimer::Init(nullptr);
        TrigTableTerminate();
        DataTerminate();
    }

    // A frame with nothing drawn in it.
    void Frame() { RunFrame(); }
    // Waits until VIF1 has taken everything in the ring (or finished), so the GS's registers
    // and memory show what was sent.
    void Drain() {
        for (int i = 0; i < 100000; i++) {
            DmacRun();
            bool copying = DmacChannelBusy(kDmaFromSpr);
            bool reading = DmacChannelBusy(kDmaVif1) && RegRead(D1_TADR) != RegRead(D8_MADR);
            if (!copying && !reading) return;
            ClockSpin();
        }
        ADD_FAILURE() << "the DMA never drained";
    }
    static int Fbp(uint64_t reg) { return (int)(reg & 0x1FF); }
    // The base page of what circuit 2 shows.
    static int ShownPage() { return Fbp(TheGs().Privileged(GS_DISPFB2)); }
    static int DrawnPage() { return Fbp(TheGs().Reg(GS_FRAME_1)); }
    // Every pixel's colour of the 640 x 448 32-bit buffer at base page `page`, row by row.
    static std::vector<uint32_t> ReadFramePixels(int page) {
        std::vector<uint32_t> px(640 * 448);
        for (int y = 0; y < 448; y++)
            for (int x = 0; x < 640; x++)
                px[y * 640 + x] = TheGs().Mem().ReadPixel(PSMCT32, (uint32_t)page * 32, 10, x, y) & 0xFFFFFF;
        return px;
    }

    DeviceFaultFunc *mOldFault = nullptr;
};

inline std::string PsDrainName(const testing::TestParamInfo<DmacDrain> &info) {
    return info.param == kDmacDrainEager ? "Eager" : "Lazy";
}

#define PS_RND_TEST_P(suite) \
    INSTANTIATE_TEST_SUITE_P(Drain, suite, testing::Values(kDmacDrainEager, kDmacDrainLazy), PsDrainName)
