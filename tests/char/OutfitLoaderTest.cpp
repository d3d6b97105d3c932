/*
 * These tests check an outfit loader on a character: which outfit each category shows under the
 * rules of a small definition, how that state is saved and read back, and how outfit files are
 * merged into the character. The base fixture builds a character and a loader typed from the
 * definition, and its helpers drive selections and print the settled result as one string. A
 * second fixture writes real outfit files to its own folder and lets the loader bring them in,
 * either at once or through load manager polls. The tests depend on order, since a selection
 * starts from the state the previous one left.
 */
#include "CharTestSupport.h"
#include "char/OutfitLoader.h"
#include "obj/DirLoader.h"
#include "obj/LoadMgr.h"
#include "obj/Msg.h"
#include "render/Group.h"
#include "support/Capture.h"
#include "utl/MemStream.h"
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Four categories whose rules cover hiding both ways, a desire with a variant, an exclusion,
// a file-less outfit and a category whose only outfit is hidden.
const char kOutfits[] = R"(
(dressed
   (category
      (torso (shirt) (jacket (variant red_jacket blue_jacket)) (vest (hidden)))
      (legs (jeans) (shorts (unhide (torso vest))))
      (hair (long) (short))
      (hat
         (bare (no_load))
         (cap (hide (hair long)) (desire (torso jacket 1)))
         (helmet (variant helmet_visor) (no_load)))
      (badge (medal (hidden))))
   (exclusions (((hat helmet)) ((legs shorts)))))
)";

// Fixture holding one character and one loader whose five categories come from kOutfits. No outfit
// folder is set here, so tests on this class alone check only rules, lookups and records.
class OutfitLoaderTest : public CharTest {
protected:
    // The definition has to be in the config before SetType looks up "dressed", so the loader is
    // made after UseConfig. The eight characters of "(objects" are replaced by themselves plus the
    // OutfitLoader entry, which leaves the rest of the objects list behind it intact.
    void SetUp() override {
        CharTest::SetUp();
        mChar = Make<Character>("dude");
        std::string config = RndTestConfig();
        config.replace(config.find("(objects"), 8, std::string("(objects (OutfitLoader (types ") + kOutfits + "))");
        UseConfig(config.c_str());
        mLoader = Make<OutfitLoader>("outfits", mChar);
        mLoader->SetType(Symbol("dressed"));
    }
    // sDisableAll is static and outlives the loader, so a test that sets it would otherwise switch
    // off loading for the next test in the same process.
    void TearDown() override {
        OutfitLoader::sDisableAll = 0;
        CharTest::TearDown();
    }
    // Passes true, so a misspelt category is reported as an error instead of returning null to the
    // caller.
    OutfitLoader::Category *Cat(const char *name) { return mLoader->FindCategory(Symbol(name), true); }
    // "CATEGORY shown/selected" for every category.
    std::string State() {
        std::string s;
        // Categories print in definition order. The part after the slash appears only when the
        // rules made the shown outfit differ from the selected one: "badge=NONE/medal" means index
        // -1 is shown while the hidden medal, index 0, stays selected.
        for (OutfitLoader::Category &c : mLoader->Categories()) {
            s += std::string(s.empty() ? "" : " ") + c.Name().Str() + "=" + c.OutfitName(c.Shown()).Str();
            if (c.GetSelected(nullptr) != c.Shown()) s += std::string("/") + c.OutfitName(c.GetSelected(nullptr)).Str();
        }
        return s;
    }
    // The loads a record started, run out (the files do not exist).
    static void Drain(OutfitLoader *l) {
        // The bound of 1000 polls lets a load that does not finish fail the test's later checks
        // rather than hang it.
        for (int i = 0; i < 1000 && l->Pending(); i++) TheLoadMgr.Poll();
    }
    // Looks the outfit up by name, with an error for an unknown one. The direction tells which way
    // to move on when the chosen outfit is hidden.
    void Select(const char *cat, const char *outfit, int direction = 1) {
        OutfitLoader::Category *c = Cat(cat);
        mLoader->Select(c, c->GetOutfitIndex(DataNode(Symbol(outfit)), true), direction);
    }

    Character *mChar = nullptr;
    // State, Cat and Select all work on this pointer, so a test can aim them at another loader by
    // swapping it for a while.
    OutfitLoader *mLoader = nullptr;
};

// A hidden choice moves the selection itself, so no slash is printed: vest is index 2, so
// direction 1 wraps round to shirt at 0 and direction -1 gives jacket at 1. When a rule changes
// later, the selection is kept and only the shown outfit gives way, as in "shirt/vest" once the
// shorts that unhid the vest are gone.
TEST_F(OutfitLoaderTest, RulesSettleEverySelection) {
    EXPECT_EQ(State(), "torso=shirt legs=jeans hair=long hat=bare badge=NONE/medal");
    const struct {
        const char *cat, *outfit;
        int direction;
        const char *state;
    } steps[] = {
        // Hidden: on to the next showable one, either way.
        {"torso", "vest", 1, "torso=shirt legs=jeans hair=long hat=bare badge=NONE/medal"},
        {"torso", "vest", -1, "torso=jacket legs=jeans hair=long hat=bare badge=NONE/medal"},
        {"torso", "shirt", 1, "torso=shirt legs=jeans hair=long hat=bare badge=NONE/medal"},
        // The cap hides long hair and desires the jacket.
        {"hat", "cap", 1, "torso=jacket/shirt legs=jeans hair=short/long hat=cap badge=NONE/medal"},
        // Replaced, its rules go: back to what was selected.
        {"hat", "bare", 1, "torso=shirt legs=jeans hair=long hat=bare badge=NONE/medal"},
        // Shorts unhide the vest while shown.
        {"legs", "shorts", 1, "torso=shirt legs=shorts hair=long hat=bare badge=NONE/medal"},
        {"torso", "vest", 1, "torso=vest legs=shorts hair=long hat=bare badge=NONE/medal"},
        {"legs", "jeans", 1, "torso=shirt/vest legs=jeans hair=long hat=bare badge=NONE/medal"},
        // The helmet excludes shorts; forced, the shorts show and the helmet gives way.
        {"hat", "helmet", 1, "torso=shirt/vest legs=jeans hair=long hat=helmet badge=NONE/medal"},
        {"legs", "shorts", 1, "torso=vest legs=shorts hair=long hat=bare/helmet badge=NONE/medal"},
    };
    // The steps form one chain, each starting from the state the one before it left, so reordering
    // or removing a step changes the expected strings after it.
    for (const auto &s : steps) {
        Select(s.cat, s.outfit, s.direction);
        EXPECT_EQ(State(), s.state) << s.cat << " " << s.outfit;
    }
    // The desire's variant, unless the player chose that outfit himself.
    Select("legs", "jeans");
    // Shirt is chosen first so that the jacket is shown only because the cap desires it. The rule
    // (desire (torso jacket 1)) then gives outfit index 1 with variant 1.
    Select("torso", "shirt");
    Select("hat", "cap");
    EXPECT_EQ(Cat("torso")->Outfits()[1].mVariant, 1);
    EXPECT_EQ(Cat("torso")->Desired(), 1);
    Select("hat", "bare");
    // The cap left variant 1 behind, so it is put back to 0 by hand. With the jacket then selected
    // directly, the cap's desire must leave that 0 alone.
    Cat("torso")->Outfits()[1].mVariant = 0;
    Select("torso", "jacket");
    Select("hat", "cap");
    EXPECT_EQ(Cat("torso")->Outfits()[1].mVariant, 0);
}

// Cap, shorts and helmet between them apply hide, desire, unhide and exclusion rules, so each kind
// of count has been changed before the reset.
TEST_F(OutfitLoaderTest, ResetPutsEveryCountBack) {
    Select("hat", "cap");
    Select("legs", "shorts");
    Select("hat", "helmet");
    mLoader->Reset();
    EXPECT_EQ(State(), "torso=shirt legs=jeans hair=long hat=bare badge=NONE/medal");
    for (OutfitLoader::Category &c : mLoader->Categories()) {
        EXPECT_EQ(c.Desired(), -1);
        for (OutfitLoader::Outfit &o : c.Outfits()) {
            EXPECT_EQ(o.mExcluded, 0) << o.Name().Str();
            // The definition's own (hidden) mark counts as one, so vest and medal return to 1 and
            // the others to 0.
            EXPECT_EQ(o.mHidden, o.Name() == Symbol("vest") || o.Name() == Symbol("medal") ? 1 : 0) << o.Name().Str();
            EXPECT_EQ(o.mVariant, 0);
        }
    }
}

// Torso has three outfits, so index 2 is the last valid one and 3 the first outside. The second
// argument chooses between an error and a quiet -1 or null.
TEST_F(OutfitLoaderTest, LookupsAndMessages) {
    OutfitLoader::Category *torso = Cat("torso");
    EXPECT_EQ(torso->GetOutfitIndex(DataNode(2), false), 2);
    // An index outside the category is no outfit.
    EXPECT_EQ(torso->GetOutfitIndex(DataNode(3), false), -1);
    EXPECT_EQ(torso->GetOutfitIndex(DataNode(-1), false), -1);
    EXPECT_FAILS_WITH(torso->GetOutfitIndex(DataNode(7), true), "Could not find outfit 7");
    EXPECT_FAILS_WITH(torso->GetOutfitIndex(DataNode(Symbol("kilt")), true), "Could not find outfit kilt");
    EXPECT_EQ(mLoader->FindCategory(Symbol("gloves"), false), nullptr);
    // Badge has nothing to show because its only outfit is hidden, and index -1 reads as the name
    // NONE.
    EXPECT_EQ(mLoader->Handle(Message(Symbol("shown_name"), DataNode(Symbol("badge"))), true).Sym(), Symbol("NONE"));
    mLoader->Handle(Message(Symbol("select"), DataNode(Symbol("torso")), DataNode(Symbol("jacket"))), true);
    EXPECT_EQ(mLoader->Handle(Message(Symbol("shown_index"), DataNode(Symbol("torso"))), true).Int(), 1);
    EXPECT_EQ(mLoader->Property(Array("(categories 0 shown_outfit)"))->Sym(), Symbol("jacket"));
    // The variant property reads as the variant's name, not its number: jacket is at variant 0,
    // the first in its list.
    EXPECT_EQ(mLoader->Property(Array("(categories 0 outfits 1 variant)"))->Str(), std::string("red_jacket"));
    EXPECT_EQ(mLoader->PropertySize(Array("(categories)")), 5);
    // One delete message can carry several names, and each is added to the list.
    mLoader->Handle(Message(Symbol("delete"), DataNode("a"), DataNode("b")), true);
    EXPECT_EQ(mLoader->Deleted().size(), 2u);
    // A category without outfits is never chosen from.
    mLoader->AddCategory(Symbol("empty"), {});
    mLoader->Select(Cat("empty"), 3, 1);
    EXPECT_EQ(Cat("empty")->Shown(), -1);
    // The variant's file name outlives the definition's node.
    EXPECT_STREQ(mLoader->GetVariantFile(&Cat("torso")->Outfits()[1], 1), "blue_jacket");
    // The jacket has variants 0 and 1, so 2 is past the end and gives an empty string, not null.
    EXPECT_STREQ(mLoader->GetVariantFile(&Cat("torso")->Outfits()[1], 2), "");
}

TEST_F(OutfitLoaderTest, NoTypeLeavesNoCategoryOfIt) {
    // Categories come from the type definition, so taking it away must empty the list rather than
    // leave entries of the old type.
    mLoader->SetTypeDef(nullptr);
    EXPECT_TRUE(mLoader->Categories().empty());
    EXPECT_EQ(mLoader->FindCategory(Symbol("torso"), false), nullptr);
}

// The second loader is given no type before it loads, so its categories can only come from what
// the record restores. The record is then damaged one value at a time, and each bad copy has to
// end in one notice and the default state, not in a partly applied one.
TEST_F(OutfitLoaderTest, SavedStateIsCheckedBeforeItIsUsed) {
    Select("hat", "cap");
    MemStream s;
    mLoader->Save(s);
    OutfitLoader *back = Make<OutfitLoader>("back", mChar);
    s.Seek(0, BinStream::kSeekBegin);
    {
        // The catcher covers Load alone. Drain runs after its scope, so what the missing outfit
        // files report is not counted against the record.
        NoticeCatcher notices;
        back->Load(s);
        EXPECT_TRUE(notices.Notices().empty());
    }
    Drain(back);
    EXPECT_TRUE(s.Eof());
    OutfitLoader *keep = mLoader;
    // The state helpers read mLoader, so it points at the restored loader for these checks and is
    // put back afterwards.
    mLoader = back;
    EXPECT_EQ(State(), "torso=jacket/shirt legs=jeans hair=short/long hat=cap badge=NONE/medal");
    EXPECT_EQ(Cat("torso")->Outfits()[1].mVariant, 1);
    mLoader = keep;
    // The stored values at their offsets from the end: the category count, 5 pairs of indices,
    // then per category its outfit count and 3 values an outfit (11 outfits).
    const int head = s.BufferSize() - (2 + 5 * 2 + 5 * 2 + 11 * 3);
    // The tail is 55 bytes. From head, 2 bytes of category count lead to torso's selected index at
    // 2 and its shown index at 3. The ten bytes of pairs, torso's 2-byte outfit count and shirt's
    // three values lead to 17, the jacket's variant. Torso has three outfits, so 5 is too high; -1
    // means none, so -2 is too low; the jacket has two variants, so 4 is too high.
    const struct {
        const char *what;
        int offset;
        signed char value;
    } bad[] = {
        {"selected index past the outfits", head + 2, 5},
        {"shown index below -1", head + 3, -2},
        {"variant past the variants", head + 2 + 10 + 2 + 3, 4},
    };
    for (const auto &b : bad) {
        // Each case starts from a fresh copy of the good record, so exactly one byte is wrong at a
        // time.
        std::vector<char> bytes(s.Buffer(), s.Buffer() + s.BufferSize());
        bytes[b.offset] = b.value;
        MemStream m;
        m.Write(bytes.data(), (int)bytes.size());
        m.Seek(0, BinStream::kSeekBegin);
        // The notices are copied out before the catcher goes, since the checks come after Drain.
        std::vector<std::string> caught;
        {
            NoticeCatcher notices;
            back->Load(m);
            caught = notices.Notices();
        }
        Drain(back);
        ASSERT_EQ(caught.size(), 1u) << b.what;
        EXPECT_NE(caught[0].find("couldn't load outfit state, resetting"), std::string::npos);
        mLoader = back;
        EXPECT_EQ(State(), "torso=shirt legs=jeans hair=long hat=bare badge=NONE/medal") << b.what;
        mLoader = keep;
    }
    // A folder of 256 characters: the state is not used.
    {
        OutfitLoader *longer = Make<OutfitLoader>("longer", mChar);
        longer->SetType(Symbol("dressed"));
        // The 300 letters alone put the folder name over the limit, whatever FilePath adds to it.
        longer->SetDirectory(FilePath(std::string(300, 'f').c_str()));
        MemStream l;
        longer->Save(l);
        l.Seek(0, BinStream::kSeekBegin);
        std::vector<std::string> caught;
        {
            NoticeCatcher notices;
            back->Load(l);
            caught = notices.Notices();
        }
        Drain(back);
        // A refused record must still be read to its end, or whatever follows it in the stream
        // would be read from the wrong place.
        EXPECT_TRUE(l.Eof());
        ASSERT_EQ(caught.size(), 1u);
        EXPECT_NE(caught[0].find("couldn't load outfit state, resetting"), std::string::npos);
    }
    // A count of categories that differs, or outfits past the definition's.
    std::vector<char> bytes(s.Buffer(), s.Buffer() + s.BufferSize());
    // head is where the category count starts, so the record no longer agrees with the
    // definition's five.
    bytes[head] = 4;
    MemStream m;
    m.Write(bytes.data(), (int)bytes.size());
    m.Seek(0, BinStream::kSeekBegin);
    NoticeCatcher notices;
    back->Load(m);
    EXPECT_EQ(notices.Notices().size(), 1u);
    // Cleared before draining, because this catcher is still in scope while the missing files are
    // tried.
    notices.Clear();
    Drain(back);
}

// Indices are stored as signed bytes, whose largest value is 127. Both are set directly to 129,
// the last of 130 outfits, without going through Select, and the two notices match the two values
// that do not fit.
TEST_F(OutfitLoaderTest, AnIndexPast127SavesAsNone) {
    OutfitLoader::Category *big = mLoader->AddCategory(Symbol("big"), std::vector<Symbol>(130, Symbol("o")));
    big->mSelected = 129;
    big->mShown = 129;
    MemStream s;
    NoticeCatcher notices;
    mLoader->Save(s);
    EXPECT_EQ(notices.Notices().size(), 2u);
}

// Outfit files written to a folder, loaded into the character.
class OutfitFilesTest : public OutfitLoaderTest {
protected:
    void SetUp() override {
        OutfitLoaderTest::SetUp();
        // Its own folder: the cases run side by side, as other checkouts' do.
        mFolder = ::testing::TempDir() + "outfit_files_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + std::to_string(getpid());
        // A failed run keeps its folder, so one left under the same name is removed first to keep
        // stale files out of this run.
        std::filesystem::remove_all(mFolder);
        mkdir(mFolder.c_str(), 0755);
        // Outfit files are found under a folder named after their category. Badge gets none
        // because its only outfit is hidden and so is not loaded.
        for (const char *c : {"torso", "legs", "hair", "hat"}) mkdir((mFolder + "/" + c).c_str(), 0755);
        mLoader->SetDirectory(FilePath(mFolder.c_str()));
        mHead = Bone("bone_head", mChar, Vector3(0, 0, 10), mChar);
        mBody = Make<RndGroup>("body.grp", mChar);
    }
    // The folder is removed only after a pass; after a failure the written files stay for
    // inspection.
    void TearDown() override {
        OutfitLoaderTest::TearDown();
        if (!HasFailure()) std::filesystem::remove_all(mFolder);
    }
    // A file of a character holding the named transformables (a bone under bone_head when
    // named bone_*, else loose) and optionally a group of them.
    void Write(const char *file, std::vector<const char *> objects, const char *group = nullptr) {
        // Objects are all created before any is parented, so bone_head may stand anywhere in the
        // list. The temporary character is only a container for saving and is deleted once the
        // file is written.
        Character *c = new Character;
        c->SetName("outfit", c);
        RndTransformable *head = nullptr;
        for (const char *n : objects) {
            RndTransformable *t = new RndTransformable;
            t->SetName(n, c);
            if (!strcmp(n, "bone_head")) head = t;
        }
        for (const char *n : objects) {
            RndTransformable *t = c->Find<RndTransformable>(n);
            if (head && t != head && !strncmp(n, "bone_", 5)) t->SetTransParent(head, false);
        }
        if (group) {
            RndGroup *g = new RndGroup;
            g->SetName(group, c);
            for (const char *n : objects) g->AddObject(c->Find<RndTransformable>(n), nullptr);
        }
        ASSERT_TRUE(DirLoader::SaveObjects((mFolder + "/" + file).c_str(), c));
        delete c;
    }
    std::string mFolder;
    // The character's own bone. It shares its name with a bone in the jacket's file, which must
    // not replace it.
    RndTransformable *mHead = nullptr;
    // The character's own group, named like the one in the jacket's file so that a merge can be
    // seen in its members.
    RndGroup *mBody = nullptr;
};

// The first load passes false and is finished when StartLoad returns. The second passes true and
// only queues, which leaves time to look at the queue and add a deletion before polling merges the
// files.
TEST_F(OutfitFilesTest, ShownOutfitsMergeInQueueOrder) {
    Write("torso/shirt.pexa", {"shirt_mesh"});
    Write("torso/blue_jacket.pexa", {"jacket_blue"});
    Write("torso/jacket.pexa", {"jacket_mesh", "bone_head", "bone_collar"}, "body.grp");
    Write("legs/jeans.pexa", {"jeans_mesh"});
    Write("hair/short.pexa", {"short_mesh"});
    Write("hair/long.pexa", {"long_mesh"});
    Write("hat/cap.pexa", {"cap_mesh", "secret"});
    mLoader->StartLoad(false);
    for (const char *n : {"shirt_mesh", "jeans_mesh", "long_mesh"}) EXPECT_NE(mChar->FindObject(n, false), nullptr) << n;
    EXPECT_EQ(mLoader->InCategory(mChar->FindObject("shirt_mesh", false)), Cat("torso"));
    // Only changed categories reload; their old objects go first. The variant's file comes first.
    Select("hat", "cap");
    mLoader->StartLoad(true);
    // Sent while the cap's file, which holds "secret", is still pending, so the object has to be
    // gone once that file has merged. The list of names is empty again after the load.
    mLoader->Handle(Message(Symbol("delete"), DataNode("secret")), true);
    std::vector<std::string> queued;
    // The folder and its slash are cut off, leaving paths such as "hat/cap.pexa". Legs is missing
    // from the queue because jeans stayed shown.
    for (const std::string &f : mLoader->PendingFiles()) queued.push_back(f.substr(mFolder.size() + 1));
    EXPECT_EQ(queued, (std::vector<std::string>{"torso/blue_jacket.pexa", "torso/jacket.pexa", "hair/short.pexa",
                                                "hat/cap.pexa"}));
    // Refused while files pend.
    {
        NoticeCatcher notices;
        mLoader->StartLoad(false);
        EXPECT_EQ(notices.Notices().size(), 1u);
    }
    for (int i = 0; i < 1000 && mLoader->Pending(); i++) TheLoadMgr.Poll();
    EXPECT_EQ(mChar->FindObject("shirt_mesh", false), nullptr);
    EXPECT_EQ(mChar->FindObject("long_mesh", false), nullptr);
    for (const char *n : {"jacket_blue", "jacket_mesh", "short_mesh", "cap_mesh", "bone_collar"})
        EXPECT_NE(mChar->FindObject(n, false), nullptr) << n;
    EXPECT_EQ(mChar->FindObject("secret", false), nullptr);
    EXPECT_TRUE(mLoader->Deleted().empty());
    // The character's own bone stays; the group takes the file's members.
    EXPECT_EQ(mChar->FindObject("bone_head", false), mHead);
    // A bone that was there before belongs to no category, which is why Clear leaves it in place,
    // while bone_collar came with the jacket and counts as torso's.
    EXPECT_EQ(mLoader->InCategory(mHead), nullptr);
    EXPECT_EQ(mLoader->InCategory(mChar->FindObject("bone_collar", false)), Cat("torso"));
    bool member = false;
    for (auto it = mBody->Objects().begin(); it != mBody->Objects().end(); ++it)
        member = member || *it == mChar->FindObject("jacket_mesh", false);
    EXPECT_TRUE(member);
    // Clearing deletes everything loaded.
    mLoader->Clear();
    EXPECT_EQ(mChar->FindObject("cap_mesh", false), nullptr);
    EXPECT_EQ(mChar->FindObject("bone_head", false), mHead);
}

// The file has two detail levels and a shadow, all holding the same mesh, while the character has
// one level and no shadow set here. Only the level both have can be merged.
TEST_F(OutfitFilesTest, TheFilesLevelsAndShadowJoinTheCharacters) {
    Character *c = new Character;
    c->SetName("outfit", c);
    RndTransformable *mesh = new RndTransformable;
    mesh->SetName("shirt_mesh", c);
    for (const char *g : {"shirt0.grp", "shirt1.grp", "shirt_shadow.grp"}) {
        RndGroup *group = new RndGroup;
        group->SetName(g, c);
        group->AddObject(mesh, nullptr);
    }
    for (int i = 0; i < 2; i++) {
        c->Lods().push_back(Character::Lod(c));
        c->Lods().back().mGroup = c->Find<RndGroup>(i ? "shirt1.grp" : "shirt0.grp");
    }
    c->SetShadow(c->Find<RndGroup>("shirt_shadow.grp"));
    ASSERT_TRUE(DirLoader::SaveObjects((mFolder + "/torso/shirt.pexa").c_str(), c));
    delete c;
    mChar->Lods().push_back(Character::Lod(mChar));
    mChar->Lods().back().mGroup = mBody;
    NoticeCatcher notices;
    mLoader->StartLoad(false);
    bool lodNotice = false;
    // The jeans and long hair files are not written here, so other notices may be caught too. The
    // one about levels is picked out by its text rather than by a count.
    for (const std::string &n : notices.Notices())
        lodNotice = lodNotice || (n.find("dude has 1 lods, but") != std::string::npos && n.find("has 2, must match!") != std::string::npos);
    EXPECT_TRUE(lodNotice);
    // The common level merged; the file's groups gone; its shadow is now the character's.
    RndTransformable *moved = mChar->Find<RndTransformable>("shirt_mesh");
    ASSERT_NE(moved, nullptr);
    // The mesh was in both of the file's level groups, yet the character's group must hold it
    // once.
    ASSERT_EQ(mBody->Objects().size(), 1);
    EXPECT_EQ(*mBody->Objects().begin(), moved);
    EXPECT_EQ(mChar->FindObject("shirt0.grp", false), nullptr);
    ASSERT_NE(mChar->Shadow(), nullptr);
    EXPECT_STREQ(mChar->Shadow()->Name(), "shirt_shadow.grp");
}

TEST_F(OutfitFilesTest, FailedFilesAndDisableAllLeaveTheCharacterAlone) {
    Write("torso/shirt.pexa", {"shirt_mesh"});
    Write("hair/long.pexa", {"long_mesh"});
    // No legs file: it fails, the others still load.
    mLoader->StartLoad(false);
    EXPECT_FALSE(mLoader->Pending());
    EXPECT_NE(mChar->FindObject("shirt_mesh", false), nullptr);
    EXPECT_NE(mChar->FindObject("long_mesh", false), nullptr);
    EXPECT_TRUE(Cat("legs")->Loaded().empty());
    mLoader->SetProperty(Symbol("disable_all"), DataNode(1));
    // Going to the jacket and back leaves the shirt shown but marks the category as changed, so
    // the next load drops the old shirt. With loading disabled nothing takes its place, and torso
    // ends up with no loaded objects.
    Select("torso", "jacket");
    Select("torso", "shirt");
    NoticeCatcher notices;
    mLoader->StartLoad(false);
    EXPECT_EQ(mChar->FindObject("shirt_mesh", false), nullptr);
    EXPECT_TRUE(Cat("torso")->Loaded().empty());
}

} // namespace
