/*
 * Checks an animation that moves an environment's ambient colour, fog colour and fog range along
 * key tracks. SetFrame evaluates the tracks and writes the result to the environment, while SetKey
 * goes the other way and stores the environment's present values as keys. The tracks used may
 * belong to another animation, the keys owner, so the tests also follow sharing through copies and
 * the owner's deletion. Records of older revisions and a refused newer one complete the set.
 */
#include "RndTestSupport.h"
#include "render/EnvAnim.h"
#include "support/Failure.h"

namespace {

class EnvAnimTest : public RndTest {
protected:
    // The environment may be null, which KeysFromTheEnvironment uses to get an animation with no
    // target.
    RndEnvAnim *Anim(const char *name, RndEnviron *env) {
        RndEnvAnim *a = Make<RndEnvAnim>(name);
        a->SetEnviron(env);
        return a;
    }
    static void ExpectColor(const Orv::Color &c, float r, float g, float b, float a) {
        EXPECT_FLOAT_EQ(c.r, r);
        EXPECT_FLOAT_EQ(c.g, g);
        EXPECT_FLOAT_EQ(c.b, b);
        EXPECT_FLOAT_EQ(c.a, a);
    }
    // Reduces a track to its key times, so one comparison covers the count, the order and any
    // duplicates.
    static std::vector<float> Frames(const Keys<Orv::Color, Orv::Color> &keys) {
        std::vector<float> f;
        for (const auto &k : keys) f.push_back(k.frame);
        return f;
    }
};

TEST_F(EnvAnimTest, FramesInterpolateAndBlend) {
    RndEnviron *env = Make<RndEnviron>("env");
    RndEnvAnim *a = Anim("a", env);
    a->AmbientColorKeys().push_back(Key<Orv::Color>(Orv::Color(0, 0, 0, 1), 0));
    a->AmbientColorKeys().push_back(Key<Orv::Color>(Orv::Color(1, 1, 1, 1), 10));
    struct Case {
        float frame, blend;
        float level;
    } cases[] = {{5, 1, 0.5f}, {-3, 1, 0}, {40, 1, 1}, {5, 0.5f, 0.25f}};
    // With black at 0 and white at 10, frame 5 gives 0.5, while -3 and 40 are held at the first
    // and last key. A blend of 0.5 goes only half way from the environment's black to that 0.5,
    // giving 0.25.
    for (const Case &c : cases) {
        // Blending starts from the colour already in the environment, so it must go back to black
        // or each case would depend on the one before.
        env->SetAmbientColor(Orv::Color(0, 0, 0, 1));
        a->SetFrame(c.frame, c.blend);
        ExpectColor(env->AmbientColor(), c.level, c.level, c.level, 1);
        // The frame is kept as given, even when it lies outside the keys.
        EXPECT_EQ(a->Frame(), c.frame);
    }
    // Tracks without keys leave their fields alone.
    EXPECT_EQ(env->FogStart(), 0);
    EXPECT_EQ(env->FogEnd(), 1);
    a->FogRangeKeys().push_back(Key<Vector2>(Vector2(100, 200), 0));
    a->FogColorKeys().push_back(Key<Orv::Color>(Orv::Color(1, 0, 0, 1), 0));
    env->SetFogRange(0, 100);
    // Half way from the range 0 to 100 towards the key's 100 to 200 gives 50 to 150.
    a->SetFrame(0, 0.5f);
    EXPECT_EQ(env->FogStart(), 50);
    EXPECT_EQ(env->FogEnd(), 150);
    // The fog colour was not set in this test; 1, 0.5, 0.5 is half way from white to the red key.
    ExpectColor(env->FogColor(), 1, 0.5f, 0.5f, 1);
    EXPECT_EQ(a->AnimTarget(), env);
    delete a;
}

TEST_F(EnvAnimTest, KeysFromTheEnvironment) {
    RndEnviron *env = Make<RndEnviron>("env");
    RndEnvAnim *a = Anim("a", env);
    a->AmbientColorKeys().push_back(Key<Orv::Color>(Orv::Color(0, 0, 0, 1), 0));
    a->AmbientColorKeys().push_back(Key<Orv::Color>(Orv::Color(1, 1, 1, 1), 10));
    env->SetAmbientColor(Orv::Color(0.5f, 0, 0, 1));
    env->SetFogRange(3, 4);
    // Frame 10 already has an ambient key, so its value is replaced and no second key is added.
    // The empty fog tracks gain their first key from the same call.
    a->SetKey(10);
    EXPECT_EQ(Frames(a->AmbientColorKeys()), std::vector<float>({0, 10}));
    ExpectColor(a->AmbientColorKeys()[1].value, 0.5f, 0, 0, 1);
    a->SetKey(7);
    a->SetKey(12);
    // Key 7 was set after key 10 but stands before it, because keys are inserted by frame.
    EXPECT_EQ(Frames(a->AmbientColorKeys()), std::vector<float>({0, 7, 10, 12}));
    EXPECT_EQ(Frames(a->FogColorKeys()), std::vector<float>({7, 10, 12}));
    EXPECT_EQ(a->FogRangeKeys()[0].value, Vector2(3, 4));

    // The fog range does not extend the end.
    RndEnvAnim *b = Anim("b", env);
    b->FogColorKeys().push_back(Key<Orv::Color>(Orv::Color(), 10));
    b->FogRangeKeys().push_back(Key<Vector2>(Vector2(), 30));
    EXPECT_EQ(b->EndFrame(), 10);

    RndEnvAnim *none = Anim("none", nullptr);
    none->AmbientColorKeys() = a->AmbientColorKeys();
    // With no environment there is nothing to sample, so the four copied keys stay as they are.
    // SetFrame must still store the frame.
    none->SetKey(3);
    none->SetFrame(5, 1);
    EXPECT_EQ(none->AmbientColorKeys().size(), 4u);
    EXPECT_EQ(none->Frame(), 5);
    delete a;
    delete b;
    delete none;
}

TEST_F(EnvAnimTest, SharedKeys) {
    RndEnviron *env = Make<RndEnviron>("env"), *env2 = Make<RndEnviron>("env2");
    RndEnvAnim *owner = Anim("owner", env);
    owner->AmbientColorKeys().push_back(Key<Orv::Color>(Orv::Color(1, 0, 0, 1), 20));
    RndEnvAnim *user = Anim("user", env2);
    // From here user plays and edits the owner's tracks, but still applies them to its own
    // environment, env2.
    user->SetKeysOwner(owner);
    user->SetFrame(0, 1);
    ExpectColor(env2->AmbientColor(), 1, 0, 0, 1);
    EXPECT_EQ(user->EndFrame(), 20);
    env2->SetAmbientColor(Orv::Color(0, 1, 0, 1));
    // The value is sampled from env2 and the key lands in the owner's track, which grows from one
    // to two; user's own track stays empty.
    user->SetKey(30);
    EXPECT_EQ(owner->AmbientColorKeys().size(), 2u);
    EXPECT_TRUE(user->AmbientColorKeys().empty());

    RndEnvAnim *instance = Make<RndEnvAnim>("instance");
    // An instance copy goes on sharing the owner's keys. The full copy below becomes its own owner
    // and takes both keys, although user's own tracks hold none.
    instance->Copy(user, Orv::kCopyInstance);
    EXPECT_EQ(instance->KeysOwner(), owner);
    EXPECT_EQ(instance->Environ(), env2);
    RndEnvAnim *full = Make<RndEnvAnim>("full");
    full->Copy(user, Orv::kCopyFull);
    EXPECT_EQ(full->KeysOwner(), full);
    EXPECT_EQ(full->AmbientColorKeys().size(), 2u);

    MemStream s;
    user->Save(s);
    // Deleting the owner must make each sharer its own owner again, or they would keep a dangling
    // pointer.
    delete owner;
    EXPECT_EQ(user->KeysOwner(), user);
    EXPECT_EQ(instance->KeysOwner(), instance);
    // user now falls back on its own empty tracks, and setting a frame must cope with that.
    user->SetFrame(0, 1);
    delete user;
    delete instance;
    delete full;
}

TEST_F(EnvAnimTest, RecordRevisions) {
    RndEnviron *env = Make<RndEnviron>("env");
    RndEnvAnim *a = Anim("a", env);
    a->AmbientColorKeys().push_back(Key<Orv::Color>(Orv::Color(1, 0, 0, 1), 2));
    a->FogColorKeys().push_back(Key<Orv::Color>(Orv::Color(0, 1, 0, 1), 3));
    a->FogRangeKeys().push_back(Key<Vector2>(Vector2(5, 6), 4));
    RndEnvAnim *back = RoundTrip(a, "back");
    EXPECT_EQ(back->Environ(), env);
    EXPECT_EQ(back->KeysOwner(), a) << "the name saved, its own, finds the original";
    EXPECT_EQ(back->FogRangeKeys()[0].value, Vector2(5, 6));
    EXPECT_EQ(back->FogColorKeys()[0].frame, 3);

    for (int rev = 0; rev <= 3; rev++) {
        RndEnvAnim *old = Make<RndEnvAnim>("old");
        // The fog tracks start with one key each, so a track the record carries as empty is
        // cleared, while one its revision lacks keeps its key.
        old->FogColorKeys() = a->FogColorKeys();
        old->FogRangeKeys() = a->FogRangeKeys();
        Image im;
        im.Int(rev).Int(4).Float(0).Int(0).Str("env");
        im.Int(1).Floats({0, 0, 1, 1}).Float(9).Str("");
        // The fog colour track exists from revision 2 and the fog range track from revision 3;
        // each is written here as a zero count.
        if (rev >= 2) im.Int(0);
        if (rev >= 3) im.Int(0);
        old->Load(im.Stream());
        EXPECT_TRUE(im.AllRead()) << rev;
        EXPECT_EQ(old->KeysOwner(), old) << rev;
        EXPECT_EQ(old->AmbientColorKeys()[0].frame, 9) << rev;
        EXPECT_EQ(old->FogColorKeys().size(), rev >= 2 ? 0u : 1u) << rev;
        EXPECT_EQ(old->FogRangeKeys().size(), rev >= 3 ? 0u : 1u) << rev;
        delete old;
    }
    NoticeCatcher notices;
    Image newer;
    // The record holds nothing but its revision, so Load has to give up right after reading it and
    // leave the existing keys untouched.
    newer.Int(5);
    back->Load(newer.Stream());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't load new EnvAnim");
    EXPECT_EQ(back->AmbientColorKeys().size(), 1u);
    delete back;
    delete a;
}

} // namespace
