/*
 * Exercises a clip set as holder and chooser of clips: defaults given to clips as they join,
 * lookup by pattern, deletion by flag masks, bone setup, an analysis of rotation axes, and
 * loading. A clip joins when SetName puts it in the set's directory and leaves when it is deleted.
 * Loading is checked along two paths: a whole scene written and read back through DirLoader, and
 * hand-written records passed to PreLoad and then PostLoad. SyncObjects then turns the channel
 * names that older records leave behind into bones.
 */
#include "CharTestSupport.h"
#include "char/CharBone.h"
#include "char/CharClipGroup.h"
#include "char/CharClipSamples.h"
#include "char/CharClipSet.h"
#include "obj/DirLoader.h"
#include "support/Capture.h"
#include "utl/MemStream.h"
#include "utl/Rand.h"
#include <string>

namespace {

class CharClipSetTest : public CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        mSet = OwnSet();
    }
    // A set that is its own directory, as one loaded from its scene file.
    static CharClipSet *OwnSet() {
        CharClipSet *set = new CharClipSet;
        set->SetName("clips.pexa", set);
        return set;
    }
    // Both sets belong to the fixture and are deleted before the base class tears down, so a test
    // that replaces mSet has to delete the old one itself.
    void TearDown() override {
        delete mSet;
        delete mBack;
        CharTest::TearDown();
    }
    CharClip *Clip(const char *name, int flags = 0, CharClipSet *set = nullptr) {
        // The flags go in before SetName, as that call makes the clip a member of the set; its
        // settings are then in place when the set takes it.
        CharClip *c = new CharClipSamples;
        c->SetFlags(flags);
        c->SetName(name, set ? set : mSet);
        return c;
    }
    std::string Names(const std::list<CharClip *> &clips) {
        std::string s;
        for (CharClip *c : clips) s += std::string(s.empty() ? "" : " ") + c->Name();
        return s;
    }
    // The set written as a scene file and read back, with what it notified meanwhile.
    CharClipSet *Reload(std::vector<std::string> *notices = nullptr) {
        MemStream s;
        NoticeCatcher catcher;
        DirLoader::SaveObjects(s, mSet);
        s.Seek(0, BinStream::kSeekBegin);
        // Drops notices raised while saving, so the caller sees just those of the load.
        catcher.Clear();
        delete mBack;
        mBack = dynamic_cast<CharClipSet *>(DirLoader::LoadObjects(FilePath("clips.pexa"), nullptr, &s));
        if (notices) *notices = catcher.Notices();
        return mBack;
    }

    CharClip *Find(const char *name) { return mSet->Find<CharClip>(name); }

    CharClipSet *mSet = nullptr;
    CharClipSet *mBack = nullptr;
};

TEST_F(CharClipSetTest, NewClipsTakeTheSetsDefaultsUnlessTheirOwnAreSet) {
    mSet->SetDefaultBlendWidth(2.5f);
    mSet->SetDefaultLoop(CharClip::kPlayWrap);
    mSet->SetDefaultBlend(CharClip::kPlayCut);
    EXPECT_EQ(Send(mSet, "(get default_loop)").Int(), CharClip::kPlayWrap);
    EXPECT_EQ(Send(mSet, "(get default_blend)").Int(), CharClip::kPlayCut);
    // Play flags still at their unset value of -1 are filled in as the clip joins. The clip named
    // own has its flags set before SetName and so keeps kPlayOnce.
    CharClip *plain = Clip("plain");
    EXPECT_EQ(plain->PlayFlags(), CharClip::kPlayWrap | CharClip::kPlayCut);
    EXPECT_EQ(plain->GetCharClipSet(), mSet);

    CharClip *own = new CharClipSamples;
    own->SetPlayFlags(CharClip::kPlayOnce);
    own->SetBlendWidth(1);
    own->SetName("own", mSet);
    EXPECT_EQ(own->PlayFlags(), CharClip::kPlayOnce);
    EXPECT_FLOAT_EQ(own->BlendWidth(), 1);
    EXPECT_EQ(mSet->Index(own), 1);
    EXPECT_EQ(mSet->Index(nullptr), -1);
    delete own;
    EXPECT_EQ(mSet->Clips().size(), 1u);
    EXPECT_EQ(mSet->Lru().size(), 1u);
}

TEST_F(CharClipSetTest, PatternsRotateThroughTheMatchingClips) {
    Clip("a", 0x1);
    Clip("b", 0x1);
    Clip("c", 0x1);
    Clip("d", 0x2);
    mSet->SyncObjects();
    std::string found;
    for (int i = 0; i < 6; i++) found += mSet->FindClip(DataNode(0x1))->Name();
    // Three clips match 0x1, so six finds make two rounds. Equal halves with each letter present
    // mean that no clip repeats before the others had a turn: "bcabca" passes, "aabbcc" does not.
    EXPECT_EQ(found.substr(0, 3), found.substr(3));
    for (char c : std::string("abc")) EXPECT_NE(found.find(c), std::string::npos);
    EXPECT_EQ(Send(mSet, "(find_clip 2)").GetObj(), mSet->FindObject("d", false));
    EXPECT_EQ(mSet->FindClip(DataNode(0x4)), nullptr);
}

TEST_F(CharClipSetTest, DeletingByDomainKeepsTheLockedAndTheRemaining) {
    // Of 300 clips, half have flag 0x1 and half 0x2, so the nonzero masks split them evenly and
    // inverting swaps the halves, leaving 150 either way. A remaining of 10 spares ten of the half
    // to be deleted, which makes 160.
    const struct {
        int any, all;
        bool invert;
        int remaining;
        int left;
    } cases[] = {
        // Every clip lacks all of mask 0: all are in the domain, and none outside it.
        {0, 0, false, 0, 0},
        {0, 0, true, 0, 300},
        {0x1, 0x2, false, 0, 150},
        {0x1, 0x2, true, 0, 150},
        {0x1, 0x2, false, 10, 160},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.any << " " << c.all << " " << c.invert << " " << c.remaining);
        CharClipSet *set = Make<CharClipSet>("domain.pexa");
        // Play flags left unset are -1, whose set bits include the lock; cleared to 0, the clips
        // can be deleted.
        for (int i = 0; i < 300; i++) Clip(MakeString("clip%d", i), i % 2 ? 0x1 : 0x2, set)->SetPlayFlags(0);
        set->DeleteDomainAny(c.any, c.all, c.invert, c.remaining);
        EXPECT_EQ((int)set->Clips().size(), c.left);
        delete set;
    }
}

TEST_F(CharClipSetTest, SyncObjectsSetsUpTheBonesAndAFilter) {
    RndTransformable *pelvis = Make<RndTransformable>("bone_pelvis.trans", mSet);
    Transform x;
    x.Reset();
    x.v = Vector3(0, 0, 30);
    pelvis->SetLocalXfm(x);
    Make<RndTransformable>("bone_head.trans", mSet);
    Make<RndTransformable>("camera_rig", mSet);
    // A pending channel finds its transform by the bone name: bone_head.rotz sets up
    // bone_head.trans. bone_facing.pos has no transform here and turns on MoveSelf instead.
    for (const char *b : {"bone_pelvis.pos", "bone_pelvis.quat", "bone_head.rotz", "bone_facing.pos", "bone_head.drotx"})
        mSet->PendingBones().push_back(Symbol(b));
    NoticeCatcher notices;
    mSet->SyncObjects();
    // The name now finds a CharBone that has taken over the transform's local position. camera_rig
    // has no pending channel, so no bone is made from it.
    CharBone *p = mSet->Find<CharBone>("bone_pelvis.trans");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->LocalXfm().v, Vector3(0, 0, 30));
    EXPECT_TRUE(p->Position());
    EXPECT_EQ(p->Rotation(), CharBones::TYPE_QUAT);
    EXPECT_EQ(mSet->Find<CharBone>("bone_head.trans")->Rotation(), CharBones::TYPE_ROTZ);
    EXPECT_EQ(mSet->Find<CharBone>("camera_rig"), nullptr);
    EXPECT_TRUE(mSet->MoveSelf());
    EXPECT_TRUE(mSet->PendingBones().empty());
    // A delta channel is not a bone's to set up here.
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("bone_head.drotx"), std::string::npos);
    EXPECT_NE(mSet->Find<CharClipFilter>("clip_filter.ccf"), nullptr);

    std::list<Symbol> names;
    mSet->StuffBones(names);
    std::vector<std::string> got;
    for (Symbol s : names) got.push_back(s.Str());
    const std::vector<std::string> facing = {"bone_facing.pos", "bone_facing.rotz", "bone_facing_delta.pos",
                                             "bone_facing_delta.rotz"};
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4), facing);
}

TEST_F(CharClipSetTest, RecordsRoundTripAndOlderOnesSetUpTheirBones) {
    Clip("walk", 0x4);
    Clip("idle", 0x8);
    CharBone *b = Make<CharBone>("bone_spine.trans", mSet);
    b->SetRotation(CharBones::TYPE_QUAT);
    mSet->SetMoveSelf(true);
    mSet->SetDefaultBlendWidth(3);
    mSet->GetRecenter().mTargets.push_back(b);
    mSet->GetRecenter().mSlide = true;
    mSet->SyncObjects();
    std::vector<std::string> notices;
    CharClipSet *back = Reload(&notices);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(back->MoveSelf());
    EXPECT_FLOAT_EQ(back->DefaultBlendWidth(), 3);
    EXPECT_EQ(back->Find<CharClip>("walk")->Flags(), 0x4);
    EXPECT_EQ(back->Clips().size(), 2u);
    // idle comes first though walk was made first, so an index does not follow the order of
    // creation.
    EXPECT_STREQ(back->Clips()[0]->Name(), "idle");
    ASSERT_EQ(back->GetRecenter().mTargets.size(), 1);
    EXPECT_STREQ((*back->GetRecenter().mTargets.begin())->Name(), "bone_spine.trans");
    EXPECT_TRUE(back->GetRecenter().mSlide);
    EXPECT_NE(back->Find<CharClipFilter>("clip_filter.ccf"), nullptr);
}

TEST_F(CharClipSetTest, RevisionsBelowFourAreRefused) {
    // The directory part is never reached.
    MemStream s;
    // The revision is all that is written. PreLoad gives up on it, and PostLoad must then cope
    // without the rest and add no second notice.
    s << 3;
    s.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    mSet->PreLoad(s);
    mSet->PostLoad(s);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("revision 3"), std::string::npos);
}

TEST_F(CharClipSetTest, CopyingASetIsRefused) {
    CharClipSet *other = Make<CharClipSet>("other.pexa");
    NoticeCatcher notices;
    other->Copy(mSet, Orv::kCopyFull);
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't copy CharClipSets"});
    delete other;
}

// A clip set record of a revision, field by field, for a set holding the clip "walk".
void WriteRecord(BinStream &s, int rev, const char *savedType) {
    s << rev;
    ObjectDir plain;
    plain.ObjectDir::Save(s);
    s << 1.5f << (int)CharClip::kPlayWrap;
    if (rev < 9) s << "";
    if (rev < 6) s << "old";
    if (rev < 7) s << 7;
    // No count goes before this entry; the callers keep exactly one clip in the set when the
    // record is read.
    s << "walk" << 0x20 << 96;
    if (rev < 14) {
        // Before 14 the record names channels: the quat gives the spine its rotation type and the
        // facing position turns on MoveSelf. Revision 14 keeps the bones as objects and writes a
        // byte in the list's place.
        s << 2 << Symbol("bone_spine.quat") << Symbol("bone_facing.pos");
    } else {
        s << (unsigned char)1;
    }
    // The recenter part, present from revision 5: one target, a zero, then the slide byte.
    // Revision 4 therefore leaves no targets and slide off.
    if (rev >= 14) {
        s << 1 << "bone_spine.trans" << 0;
    } else if (rev >= 5) {
        s << 1 << Symbol("bone_spine.trans") << 0;
    }
    if (rev >= 5) s << (unsigned char)1;
    // The type name is written from 10 on, and one further byte at 11 alone.
    if (rev >= 10) s << Symbol(savedType) << -1;
    if (rev == 11) s << (unsigned char)0;
}

TEST_F(CharClipSetTest, RecordsOfEveryRevision) {
    for (int rev = 4; rev <= 14; rev++) {
        SCOPED_TRACE(rev);
        // A fresh set each round keeps the bones and settings of one revision from hiding what the
        // next fails to read.
        delete mSet;
        mSet = OwnSet();
        Clip("walk");
        // A set saved at 14 holds its CharBones already.
        if (rev < 14) {
            Make<RndTransformable>("bone_spine.trans", mSet);
        } else {
            Make<CharBone>("bone_spine.trans", mSet);
        }
        MemStream s;
        WriteRecord(s, rev, "");
        s.Seek(0, BinStream::kSeekBegin);
        NoticeCatcher notices;
        CaptureDebug out;
        mSet->PreLoad(s);
        mSet->PostLoad(s);
        mSet->SyncObjects();
        EXPECT_TRUE(s.Eof());
        // Revisions 4 and 5, which carry the text "old", draw one notice each.
        EXPECT_EQ(notices.Notices().size(), rev < 6 ? 1u : 0u) << (notices.Notices().empty() ? "" : notices.Notices()[0]);
        EXPECT_EQ(out.Text().find("changed"), std::string::npos) << out.Text();
        EXPECT_FLOAT_EQ(mSet->DefaultBlendWidth(), 1.5f);
        CharClip *walk = mSet->Find<CharClip>("walk");
        EXPECT_EQ(walk->Flags(), 0x20);
        EXPECT_TRUE(mSet->MoveSelf());
        // Older records name their bones; the set makes CharBones of them.
        CharBone *spine = mSet->Find<CharBone>("bone_spine.trans");
        ASSERT_NE(spine, nullptr);
        if (rev < 14) {
            EXPECT_EQ(spine->Rotation(), CharBones::TYPE_QUAT);
        }
        EXPECT_EQ(mSet->GetRecenter().mTargets.size(), rev >= 5 ? 1 : 0);
        EXPECT_EQ(mSet->GetRecenter().mSlide, rev >= 5);
    }
}

TEST_F(CharClipSetTest, LoadNoticesForClipsTypesAndGraphs) {
    Clip("walk");
    Make<CharBone>("bone_spine.trans", mSet);
    // An entry for a clip the set lacks is stepped over.
    {
        // run takes walk's place so that the set still holds one clip for the one entry. The entry
        // must be read through to its end for the rest of the record to line up, which Eof
        // confirms.
        delete Find("walk");
        Clip("run");
        MemStream s;
        WriteRecord(s, 14, "");
        s.Seek(0, BinStream::kSeekBegin);
        NoticeCatcher notices;
        mSet->PreLoad(s);
        mSet->PostLoad(s);
        EXPECT_TRUE(s.Eof());
        ASSERT_EQ(notices.Notices().size(), 1u);
        EXPECT_NE(notices.Notices()[0].find("no clip walk"), std::string::npos);
    }
    // A type saved that is no longer the set's.
    {
        MemStream s;
        WriteRecord(s, 14, "old_type");
        s.Seek(0, BinStream::kSeekBegin);
        NoticeCatcher notices;
        CaptureDebug out;
        mSet->PreLoad(s);
        mSet->PostLoad(s);
        // This message is looked for in the debug output and not among the caught notices.
        EXPECT_NE(out.Text().find("NOTIFY: clips.pexa has changed type, resave from Pexa!\n"), std::string::npos);
    }
}

TEST_F(CharClipSetTest, AnalyzeDofSuggestsSingleAxisTypes) {
    // The spine turns about z only, the head about x and y, the hip not at all.
    const struct {
        const char *bone;
        Vector3 axis;
        float angle;
    } bones[] = {
        {"bone_spine", Vector3(0, 0, 1), 0.8f},
        {"bone_head", Vector3(0.6f, 0.8f, 0), 0.5f},
        {"bone_hip", Vector3(1, 0, 0), 0},
    };
    std::vector<Symbol> names;
    for (const auto &b : bones) {
        Make<CharBone>(MakeString("%s.trans", b.bone), mSet)->SetRotation(CharBones::TYPE_QUAT);
        names.push_back(CharBones::ChannelName(b.bone, CharBones::TYPE_QUAT));
    }
    CharClipSamples *c = new CharClipSamples;
    c->SetName("turn", mSet);
    c->SetRange(0, 10, 30);
    c->Full().Set(names, 3, false);
    c->One().Set({}, 1, false);
    c->Delta().Set({}, 3, false);
    c->Allocate();
    for (int i = 0; i < 3; i++) {
        for (size_t k = 0; k < names.size(); k++) {
            // The three samples run from no turn to the whole angle: the spine gets 0, 0.4 and
            // 0.8. The product is a float before it is divided, so sample 1 is not rounded down.
            // Going through FindOffset makes the order of the channels in memory irrelevant.
            Orv::Quat q(bones[k].axis, bones[k].angle * i / 2);
            *(Orv::Quat *)(c->Full().RawData() + i * c->Full().TotalSize() + c->Full().FindOffset(names[k])) = q;
        }
    }
    NoticeCatcher notices;
    CaptureDebug out;
    Send(mSet, "(analyze_dof)");
    EXPECT_NE(out.Text().find("bone_hip.quat axis(0.000000 0.000000 0.000000) delta (0.000000 0.000000 0.000000)"),
              std::string::npos)
        << out.Text();
    ASSERT_EQ(notices.Notices().size(), 1u);
    const std::string &text = notices.Notices()[0];
    // A single axis is enough for the spine, and the hip needs none. The head needs two, so no
    // type is suggested and its name stays out of the notice.
    EXPECT_NE(text.find("bone_spine.trans could be type kRotZ\n"), std::string::npos) << text;
    EXPECT_NE(text.find("bone_hip.trans could be type kRotNone\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("bone_head"), std::string::npos) << text;
    EXPECT_TRUE(c->GetInterp());
}

} // namespace
