/*
 * Checks the two forms of a sound envelope against each other: ADSR, which holds times in seconds,
 * and Ps2ADSR, which packs rates and modes into two 16-bit words. Values go from seconds to the
 * nearest register rate, from rates back to seconds, and through ADSR's cached packed copy, which
 * is stale after a setter until SyncPacked runs. The last test sends an envelope through a stream
 * and checks that a newer revision is refused. Tests that expect a failed check run in debug
 * builds only.
 */
#include "support/Capture.h"
#include "support/Failure.h"
#include "audio/ADSR.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// The eight register fields, for comparing whole register forms.
struct Fields {
    // The order matters: the expected values below are brace lists in this order, so moving a
    // member would silently change what they mean.
    unsigned am, ar, dr, sl, sm, sr, rm, rr;
    bool operator==(const Fields &o) const {
        return am == o.am && ar == o.ar && dr == o.dr && sl == o.sl && sm == o.sm && sr == o.sr && rm == o.rm &&
               rr == o.rr;
    }
};

// Goes through the getters rather than comparing raw words, so a mismatch is reported by field.
// The modes are cast because brace initialization does not allow narrowing.
Fields Read(const Ps2ADSR &p) {
    return {(unsigned)p.GetAttackMode(), p.GetAttackRate(), p.GetDecayRate(), p.GetSustainLevel(),
            (unsigned)p.GetSustainMode(), p.GetSustainRate(), (unsigned)p.GetReleaseMode(), p.GetReleaseRate()};
}

// GoogleTest uses this operator to print both sides when an EXPECT_EQ on Fields fails; it is found
// because it sits in the same namespace as the type.
std::ostream &operator<<(std::ostream &os, const Fields &f) {
    return os << "{am " << f.am << " ar " << f.ar << " dr " << f.dr << " sl " << f.sl << " sm " << f.sm << " sr "
              << f.sr << " rm " << f.rm << " rr " << f.rr << "}";
}

TEST(ADSRTest, DefaultsOfBothForms) {
    Ps2ADSR fresh;
    EXPECT_EQ(fresh.mADSR1, 0x8F1F);
    EXPECT_EQ(fresh.mADSR2, 0x03C7);
    // The first word, 0x8F1F, splits into attack mode 1, attack rate 0x0F, decay rate 1 and
    // sustain level 0xF. The second, 0x03C7, has sustain mode 0, sustain rate 15 (0x3C0 >> 6),
    // release mode 0 and release rate 7.
    EXPECT_EQ(Read(fresh), (Fields{1, 15, 1, 15, 0, 15, 0, 7}));

    // The default envelope packs to register values of its own, not to the register defaults.
    ADSR adsr;
    // Nothing has been packed yet in a new envelope, so Packed() means nothing until SyncPacked
    // has run.
    EXPECT_FALSE(adsr.PackedValid());
    adsr.SyncPacked();
    EXPECT_TRUE(adsr.PackedValid());
    EXPECT_EQ(Read(adsr.Packed()), (Fields{1, 14, 0, 15, 0, 17, 0, 7}));
}

// Seconds (or a level) to the nearest register value, in the mode the search depends on.
TEST(ADSRTest, SecondsToRegisterRates) {
    // Picks the search that a case calls. Decay and level have no mode, so their cases put an
    // unused 0 there.
    enum Which { kAttack, kDecay, kSustain, kRelease, kLevel };
    const struct {
        Which which;
        int mode;
        float value;
        unsigned rate;
    } cases[] = {
        {kAttack, Ps2ADSR::kAttackLinear, 0.00005f, 0},
        {kAttack, Ps2ADSR::kAttackLinear, 0.0f, 0},
        {kAttack, Ps2ADSR::kAttackLinear, 10000.0f, 107},
        {kAttack, Ps2ADSR::kAttackExp, 3000.0f, 99},
        // The longest times the seconds form holds.
        {kAttack, Ps2ADSR::kAttackLinear, 60.0f, 81},
        {kAttack, Ps2ADSR::kAttackExp, 60.0f, 77},
        {kDecay, 0, 60.0f, 15},
        {kRelease, Ps2ADSR::kReleaseLinear, 60.0f, 20},
        {kRelease, Ps2ADSR::kReleaseExp, 60.0f, 19},
        // Exactly half-way between two times (3488 s and 4064 s) takes the longer one.
        {kAttack, Ps2ADSR::kAttackLinear, 3776.0f, 105},
        {kAttack, Ps2ADSR::kAttackLinear, 3775.0f, 104},
        {kSustain, Ps2ADSR::kSustainLinInc, 0.001f, 17},
        {kSustain, Ps2ADSR::kSustainLinDec, 0.00004f, 0},
        {kSustain, Ps2ADSR::kSustainLinDec, 0.00048f, 14},
        {kSustain, Ps2ADSR::kSustainLinDec, 0.00058f, 15},
        {kSustain, Ps2ADSR::kSustainExpInc, 0.001f, 14},
        {kSustain, Ps2ADSR::kSustainExpDec, 11200.0f, 107},
        {kLevel, 0, 1.0f, 15},
        {kLevel, 0, 0.5f, 7},
        {kLevel, 0, 0.0f, 0},
    };
    for (auto &c : cases) {
        // A fresh register pair for each case, so that a mode set by one case cannot choose the
        // table for the next.
        Ps2ADSR p;
        unsigned got = 0;
        switch (c.which) {
        case kAttack:
            p.SetAttackMode((Ps2ADSR::AttackMode)c.mode);
            got = p.NearestAttackRate(c.value);
            break;
        case kDecay:
            got = p.NearestDecayRate(c.value);
            break;
        case kSustain:
            p.SetSustainMode((Ps2ADSR::SustainMode)c.mode);
            got = p.NearestSustainRate(c.value);
            break;
        case kRelease:
            p.SetReleaseMode((Ps2ADSR::ReleaseMode)c.mode);
            got = p.NearestReleaseRate(c.value);
            break;
        case kLevel:
            // Level n stands for (n + 1) / 16, so 0.5 gives 7 and 1.0 gives 15. There is no level
            // for silence: 0.0 lands on level 0, which reads back as 1/16.
            got = p.NearestSustainLevel(c.value);
            break;
        }
        EXPECT_EQ(got, c.rate) << "case " << (int)c.which << " mode " << c.mode << " value " << c.value;
    }
}

// Register values to seconds: each time is a table entry, so it converts back to its rate, in
// every mode and for every rate that has a time.
TEST(ADSRTest, EveryTimedRateRoundTrips) {
    const struct {
        const char *what;
        int mode;
        // The last rate that still has a time, inclusive. Attack and sustain rates can go up to
        // 127, but past this limit the conversion to seconds has no positive result to give.
        unsigned lastTimed;
    } tables[] = {
        {"attack", Ps2ADSR::kAttackLinear, 107}, {"attack", Ps2ADSR::kAttackExp, 99},
        {"sustain", Ps2ADSR::kSustainLinInc, 107}, {"sustain", Ps2ADSR::kSustainLinDec, 107},
        {"sustain", Ps2ADSR::kSustainExpInc, 99}, {"sustain", Ps2ADSR::kSustainExpDec, 107},
        {"release", Ps2ADSR::kReleaseLinear, 26}, {"release", Ps2ADSR::kReleaseExp, 26},
        {"decay", 0, 15},
    };
    for (auto &t : tables) {
        std::string what = t.what;
        for (unsigned rate = 0; rate <= t.lastTimed; rate++) {
            Ps2ADSR p;
            float secs = 0;
            unsigned back = 0;
            if (what == "attack") {
                // The mode goes in first because both conversions below depend on it: rate 77 in
                // exponential attack and rate 81 in linear attack are the nearest to the same 60
                // s.
                p.SetAttackMode((Ps2ADSR::AttackMode)t.mode);
                p.SetAttackRate(rate);
                secs = p.GetRealAttackRate();
                back = p.NearestAttackRate(secs);
            } else if (what == "sustain") {
                p.SetSustainMode((Ps2ADSR::SustainMode)t.mode);
                p.SetSustainRate(rate);
                secs = p.GetRealSustainRate();
                back = p.NearestSustainRate(secs);
            } else if (what == "release") {
                p.SetReleaseMode((Ps2ADSR::ReleaseMode)t.mode);
                p.SetReleaseRate(rate);
                secs = p.GetRealReleaseRate();
                back = p.NearestReleaseRate(secs);
            } else {
                p.SetDecayRate(rate);
                secs = p.GetRealDecayRate();
                back = p.NearestDecayRate(secs);
            }
            // A time of zero or less would mean that the rate has no time, so lastTimed would be
            // too high for this table.
            EXPECT_GT(secs, 0.0f) << what << " mode " << t.mode << " rate " << rate;
            EXPECT_EQ(back, rate) << what << " mode " << t.mode << " rate " << rate;
        }
    }
    for (unsigned level = 0; level <= Ps2ADSR::kMaxSustainLevel; level++) {
        Ps2ADSR p;
        p.SetSustainLevel(level);
        // Exact comparison is fine here, since sixteenths have exact float values.
        EXPECT_EQ(p.GetRealSustainLevel(), (level + 1) / 16.0f);
        EXPECT_EQ(p.NearestSustainLevel(p.GetRealSustainLevel()), level);
    }
}

// The register form read back into seconds and packed again gives the same words, whenever
// every time lies within the seconds form's 60 s.
TEST(ADSRTest, RegisterFormsConvertBothWays) {
    // Within the 60 s limit, with attack rates up to 80 in linear mode and 77 in exponential mode.
    // The first form is the register default from the first test.
    const Fields forms[] = {
        {1, 15, 1, 15, 0, 15, 0, 7},
        {0, 80, 15, 0, Ps2ADSR::kSustainLinDec, 14, 1, 19},
        {1, 77, 0, 7, Ps2ADSR::kSustainExpDec, 76, 0, 20},
        {0, 0, 7, 3, Ps2ADSR::kSustainExpInc, 0, 1, 0},
    };
    for (const Fields &f : forms) {
        Ps2ADSR p;
        p.SetAttackMode((Ps2ADSR::AttackMode)f.am);
        p.SetAttackRate(f.ar);
        p.SetDecayRate(f.dr);
        p.SetSustainLevel(f.sl);
        p.SetSustainMode((Ps2ADSR::SustainMode)f.sm);
        p.SetSustainRate(f.sr);
        p.SetReleaseMode((Ps2ADSR::ReleaseMode)f.rm);
        p.SetReleaseRate(f.rr);
        ADSR adsr;
        adsr.Set(p);
        // Set leaves the packed copy stale, so the words compared below have to be worked out from
        // the seconds and are not just an echo of p.
        EXPECT_FALSE(adsr.PackedValid());
        adsr.SyncPacked();
        EXPECT_EQ(Read(adsr.Packed()), f);
        EXPECT_EQ(adsr.Packed().mADSR1, p.mADSR1);
        EXPECT_EQ(adsr.Packed().mADSR2, p.mADSR2);
    }
}

TEST(ADSRTest, EachFieldKeepsToItsBits) {
    // Each field cleared out of all-ones words: only its own bits move.
    const struct {
        // Named in the failure message, since the loop itself does not show which setter went
        // wrong.
        const char *field;
        void (*clear)(Ps2ADSR &);
        uint16_t adsr1, adsr2;
    } cases[] = {
        {"attack mode", [](Ps2ADSR &p) { p.SetAttackMode(Ps2ADSR::kAttackLinear); }, 0x7FFF, 0xFFFF},
        {"attack rate", [](Ps2ADSR &p) { p.SetAttackRate(0); }, 0x80FF, 0xFFFF},
        {"decay rate", [](Ps2ADSR &p) { p.SetDecayRate(0); }, 0xFF0F, 0xFFFF},
        {"sustain level", [](Ps2ADSR &p) { p.SetSustainLevel(0); }, 0xFFF0, 0xFFFF},
        {"sustain mode", [](Ps2ADSR &p) { p.SetSustainMode(Ps2ADSR::kSustainLinInc); }, 0xFFFF, 0x1FFF},
        {"sustain rate", [](Ps2ADSR &p) { p.SetSustainRate(0); }, 0xFFFF, 0xE03F},
        {"release mode", [](Ps2ADSR &p) { p.SetReleaseMode(Ps2ADSR::kReleaseLinear); }, 0xFFFF, 0xFFDF},
        {"release rate", [](Ps2ADSR &p) { p.SetReleaseRate(0); }, 0xFFFF, 0xFFE0},
    };
    for (auto &c : cases) {
        Ps2ADSR p;
        // Starting from all ones, a setter that clears a bit too many or too few shows up.
        // Clearing the sustain rate, for one, must drop bits 6 to 12 alone, leaving 0xE03F.
        p.mADSR1 = p.mADSR2 = 0xFFFF;
        c.clear(p);
        EXPECT_EQ(p.mADSR1, c.adsr1) << c.field;
        EXPECT_EQ(p.mADSR2, c.adsr2) << c.field;
    }
    // The opposite direction: the largest values set into zeroed words. Rate 127 fills bits 8 to
    // 14 (0x7F00) without reaching the mode in bit 15, and mode 6 shifted by 13 plus release rate
    // 31 gives 0xC000 + 0x1F.
    Ps2ADSR p;
    p.mADSR1 = p.mADSR2 = 0;
    p.SetReleaseRate(31);
    p.SetSustainMode(Ps2ADSR::kSustainExpDec);
    p.SetAttackRate(127);
    EXPECT_EQ(p.mADSR1, 0x7F00);
    EXPECT_EQ(p.mADSR2, 0xC01F);
#ifdef ORV_DEBUG
    EXPECT_FAILS_WITH(p.SetReleaseRate(32), "rate <= kMaxReleaseRate");
    EXPECT_FAILS_WITH(p.SetAttackRate(128), "rate <= kMaxAttackRate");
    EXPECT_FAILS_WITH(p.SetDecayRate(16), "rate <= kMaxDecayRate");
    EXPECT_FAILS_WITH(p.SetSustainRate(128), "rate <= kMaxSustainRate");
    EXPECT_FAILS_WITH(p.SetSustainLevel(16), "level <= kMaxSustainLevel");
#endif
    // Whatever the configuration, a value too wide never spills into its neighbours.
    p.mADSR2 = 0;
    // The value 32 is bit 5, which belongs to the release mode, so an unmasked write would turn a
    // linear release into an exponential one. The check below leaves the low five bits open.
    DebugTry([&] { p.SetReleaseRate(32); });
    EXPECT_EQ(p.mADSR2 & ~0x1F, 0);
}

#ifdef ORV_DEBUG
TEST(ADSRTest, TimesOutsideTheFormsFail) {
    Ps2ADSR p;
    p.SetAttackMode(Ps2ADSR::kAttackLinear);
    // One past the last timed linear rate. It still fits the field's seven bits, so the setter
    // takes it and the failure comes from the conversion.
    p.SetAttackRate(108);
    EXPECT_FAILS_WITH(p.GetRealAttackRate(), "ret > 0.0f");
    // 109 s is a register time but more than the seconds form holds.
    p.SetAttackRate(84);
    ADSR adsr;
    // The expected strings are the text of the checks themselves, so rewording a condition or
    // changing its limits means changing them here too.
    EXPECT_FAILS_WITH(adsr.Set(p), "( 0) <= (ar) && (ar) <= ( 60.0f)");
    EXPECT_FAILS_WITH(adsr.SetReleaseRate(-1), "( 0) <= (rr) && (rr) <= ( 60.0f)");
    EXPECT_FAILS_WITH(adsr.SetSustainLevel(1.5f), "( 0.0f) <= (sl) && (sl) <= ( 1.0f)");
    // The negative value alone is meant to fail, so a null table with no entries is enough.
    EXPECT_FAILS_WITH(FindNearestInTable(nullptr, 0, -1), "val >= 0.0f");
}
#endif

TEST(ADSRTest, ASetterMakesTheNextSyncRecompute) {
    ADSR adsr;
    // The same 60 s is used for both modes: 81 is the nearest linear rate and 77 the nearest
    // exponential one, so the change of mode alone must move the packed rate.
    adsr.SetAttackRate(60);
    adsr.SetAttackMode(Ps2ADSR::kAttackLinear);
    adsr.SyncPacked();
    EXPECT_EQ(adsr.Packed().GetAttackRate(), 81u);
    adsr.SetAttackMode(Ps2ADSR::kAttackExp);
    EXPECT_FALSE(adsr.PackedValid());
    EXPECT_EQ(adsr.Packed().GetAttackRate(), 81u) << "stale until synced";
    adsr.SyncPacked();
    EXPECT_EQ(adsr.Packed().GetAttackRate(), 77u);
}

TEST(ADSRTest, RecordRoundTripsAndRefusesNewerRevisions) {
    ADSR out;
    out.SetAttackRate(0.25f);
    out.SetDecayRate(1.5f);
    out.SetSustainRate(2);
    out.SetReleaseRate(0.75f);
    out.SetSustainLevel(0.5f);
    out.SetAttackMode(Ps2ADSR::kAttackLinear);
    out.SetSustainMode(Ps2ADSR::kSustainExpDec);
    out.SetReleaseMode(Ps2ADSR::kReleaseExp);
    MemStream s;
    s << out;
    EXPECT_EQ(s.Tell(), 36) << "revision and eight fields, no register form";
    // Reading starts where the stream stands, so it has to go back to the revision at the front.
    s.Seek(0, BinStream::kSeekBegin);
    ADSR in;
    s >> in;
    EXPECT_TRUE(in.PackedValid()) << "a loaded envelope is packed at once";
    EXPECT_EQ(in.GetAttackRate(), 0.25f);
    EXPECT_EQ(in.GetSustainLevel(), 0.5f);
    EXPECT_EQ(in.GetSustainMode(), Ps2ADSR::kSustainExpDec);
    // Loading packs the envelope it fills, but saving did not pack this one; without the sync its
    // register form would still be out of date in the comparison.
    out.SyncPacked();
    EXPECT_EQ(Read(in.Packed()), Read(out.Packed()));

    // Revision 2 is refused and nothing more is read.
    unsigned char newer[36] = {2};
    BufStream b(newer, sizeof(newer), true);
    NoticeCatcher notices;
    ADSR kept;
    // A marker value: the bytes after the revision are zeros, so a release time still at 3 shows
    // that no field was overwritten.
    kept.SetReleaseRate(3);
    b >> kept;
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("Can't load new ADSR"), std::string::npos);
    EXPECT_EQ(kept.GetReleaseRate(), 3.0f);
    // Four bytes in, just past the revision and before the first field.
    EXPECT_EQ(b.Tell(), 4);
}

}
