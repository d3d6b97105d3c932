/*
 * Builds character records by hand in the layouts of revisions 0 to 9 and checks what a character
 * makes of them. WriteRecord turns a Record into bytes, with the directory parts saved from a
 * scratch directory; the tests rewind the stream, load it and compare levels, shadow and sphere
 * base. Damaged counts must end in a load error and leave a later read alone. Objects that a
 * record names have to exist before the load. Characters from OwnCharacter collect in mOwn, so a
 * loop that deletes them must also clear that list.
 */
#include "CharTestSupport.h"
#include "utl/MemStream.h"

namespace {

class CharacterRecordTest : public CharTest {};

// One level of detail as a record holds it. The size is in the units of the record's revision, so
// the loaded screen size can differ from it.
struct Level {
    float size;
    // A group's name, or for the oldest form the names of its drawables, one string.
    const char *group;
    // Written in place of the group name when the oldest form has directory revision 4 or 5, and
    // ignored otherwise.
    std::vector<const char *> drawables;
};

// A character record of any revision, written field by field around the directory parts of a
// scratch directory.
struct Record {
    // Below 2 the record takes the oldest form, in which old comes next and decides the rest of
    // the layout.
    int rev;
    // The oldest form's directory revision.
    int old;
    // Up to revision 8 these go out behind a count of lists; revision 9 writes the first list
    // alone, without that count.
    std::vector<std::vector<Level>> lists;
    // Null: the record has none of the character's own fields.
    const char *shadow;
    // Written from revision 3 on, so a true value in an older record must not show up after
    // loading.
    bool selfShadow;
    const char *sphereBase;
};

// The order of the writes is the record's layout. The Save calls name their class so that just
// that part is written even when scratch is itself a Character, whose own Save writes a whole
// record.
void WriteRecord(const Record &r, RndDir *scratch, MemStream &s) {
    s << r.rev;
    bool oldest = r.rev < 2;
    bool named = oldest && (r.old == 4 || r.old == 5);
    auto writeLevel = [&](const Level &l) {
        s << l.size;
        if (named) {
            // The cast fixes the count as an int, since size() has another type and, on 64-bit
            // platforms, another width.
            s << (int)l.drawables.size();
            for (const char *d : l.drawables) s << d;
        } else {
            s << l.group;
        }
    };
    auto writeLists = [&] {
        if (r.rev >= 9) {
            const std::vector<Level> none;
            // Without any list the reference binds to none, so nothing indexes an empty vector and
            // the level count written is 0.
            const std::vector<Level> &first = r.lists.empty() ? none : r.lists[0];
            s << (int)first.size();
            for (const Level &l : first) writeLevel(l);
            return;
        }
        s << (int)r.lists.size();
        for (const std::vector<Level> &list : r.lists) {
            s << (int)list.size();
            for (const Level &l : list) writeLevel(l);
        }
    };
    if (oldest) {
        s << r.old;
        // Directory revisions below 4 have neither the transform nor the drawable part, and their
        // record ends after the directory itself.
        if (r.old >= 4) {
            scratch->RndTransformable::Save(s);
            scratch->RndDrawable::Save(s);
        }
        scratch->ObjectDir::Save(s);
        if (r.old >= 5) s << "";
        if (r.old >= 4) {
            writeLists();
            // A Record of directory revision 7 or later needs a non-null shadow here; at 6 and
            // below the field is not used.
            if (r.old >= 7) s << r.shadow;
        }
        return;
    }
    scratch->RndDir::Save(s);
    // Stopping after the directory part gives the short record that the case of revision 4 inside
    // another directory loads.
    if (r.shadow) {
        writeLists();
        s << r.shadow;
        if (r.rev >= 3) s << r.selfShadow;
        if (r.rev >= 5) s << r.sphereBase;
    }
}

TEST_F(CharacterRecordTest, EveryRevisionReads) {
    // The second list's size of 9 appears in no expectation, because only the first list may
    // become levels.
    const std::vector<std::vector<Level>> twoLists = {{{3, "lod0.grp", {}}, {1.5f, "lod1.grp", {}}}, {{9, "lod1.grp", {}}}};
    const struct {
        const char *what;
        Record rec;
        // The character is its own directory.
        bool own;
        // The scratch directory's sphere radius.
        float radius;
        // Expected sizes after conversion. Revisions 9 and 8 keep the written size, 7 divides it
        // by the radius (3 / 2 = 1.5), and 5 and below divide by 0.75 first (1.5 / 0.75 / 2 = 1).
        // With a radius of 0, revision 7 keeps the size as read.
        std::vector<std::pair<float, const char *>> levels;
        const char *shadow;
        bool selfShadow;
        // The name "char" means the character itself, the fallback when the record has no sphere
        // base or its name finds nothing.
        const char *sphereBase;
    } cases[] = {
        {"9: one list", {9, 0, {{{3, "lod0.grp", {}}, {1.5f, "lod1.grp", {}}}}, "shadow.grp", true, "bone_pelvis.trans"},
         true, 2, {{3, "lod0.grp"}, {1.5f, "lod1.grp"}}, "shadow.grp", true, "bone_pelvis.trans"},
        {"8: the first list of lists", {8, 0, twoLists, "shadow.grp", true, "bone_pelvis.trans"}, true, 2,
         {{3, "lod0.grp"}, {1.5f, "lod1.grp"}}, "shadow.grp", true, "bone_pelvis.trans"},
        {"7: per unit of radius", {7, 0, twoLists, "", false, "bone_pelvis.trans"}, true, 2,
         {{1.5f, "lod0.grp"}, {0.75f, "lod1.grp"}}, "", false, "bone_pelvis.trans"},
        {"7 without a sphere: as read", {7, 0, twoLists, "", false, ""}, true, 0,
         {{3, "lod0.grp"}, {1.5f, "lod1.grp"}}, "", false, "char"},
        {"5: by 0.75, then the radius", {5, 0, {{{0.75f, "lod0.grp", {}}}}, "shadow.grp", true, "nothing"}, true, 2,
         {{0.5f, "lod0.grp"}}, "shadow.grp", true, "char"},
        {"4 inside another directory: the directory part only", {4, 0, {}, nullptr, false, nullptr}, false, 2, {},
         "", false, "char"},
        {"3 inside another directory: no sphere base", {3, 0, {{{1.5f, "lod0.grp", {}}}}, "shadow.grp", true, nullptr},
         false, 2, {{1, "lod0.grp"}}, "shadow.grp", true, "char"},
        {"2: no self shadow", {2, 0, {{{1.5f, "lod0.grp", {}}}}, "", true, nullptr}, true, 1, {{2, "lod0.grp"}}, "",
         false, "char"},
        {"1 of directory 7: groups by name and a shadow", {1, 7, {{{1.5f, "lod1.grp", {}}}}, "shadow.grp", false, nullptr},
         true, 1, {{2, "lod1.grp"}}, "shadow.grp", false, "char"},
        {"0 of directory 6: no shadow", {0, 6, {{{1.5f, "lod1.grp", {}}}}, nullptr, false, nullptr}, true, 1,
         {{2, "lod1.grp"}}, "", false, "char"},
        {"0 of directory 3: no levels", {0, 3, {}, nullptr, false, nullptr}, true, 1, {}, "", false, "char"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Character *ch = c.own ? OwnCharacter("char") : Make<Character>("char");
        // Names resolve where the character is: in itself, or in the directory holding it.
        ObjectDir *home = c.own ? static_cast<ObjectDir *>(ch) : Main();
        // These are made before Load so that the names in the record have something to find in
        // home.
        std::vector<Orv::Object *> made = {Make<RndGroup>("lod0.grp", home), Make<RndGroup>("lod1.grp", home),
                                           Make<RndGroup>("shadow.grp", home),
                                           Bone("bone_pelvis.trans", home, Vector3(0, 0, 30))};
        RndDir *scratch = Make<RndDir>("scratch");
        // The radius reaches the load through the scratch directory's saved bytes, and old sizes
        // are divided by it.
        scratch->SetSphere(Sphere(Vector3(0, 0, 36), c.radius));
        MemStream s;
        WriteRecord(c.rec, scratch, s);
        s.Seek(0, BinStream::kSeekBegin);
        ch->Load(s);
        // Being at the end shows that no field of this revision was left unread.
        EXPECT_TRUE(s.Eof());
        ASSERT_EQ(ch->Lods().size(), c.levels.size());
        for (size_t i = 0; i < c.levels.size(); i++) {
            EXPECT_FLOAT_EQ(ch->Lods()[i].ScreenSize(), c.levels[i].first);
            ASSERT_NE(ch->Lods()[i].Group(), nullptr);
            EXPECT_STREQ(ch->Lods()[i].Group()->Name(), c.levels[i].second);
        }
        EXPECT_STREQ(ch->Shadow() ? ch->Shadow()->Name() : "", c.shadow);
        EXPECT_EQ(ch->SelfShadow(), c.selfShadow);
        EXPECT_STREQ(dynamic_cast<Orv::Object *>(ch->SphereBase())->Name(), c.sphereBase);
        delete scratch;
        // In Main the objects would still be there when the next case makes others of the same
        // names, so they are deleted one by one, after the character that refers to them.
        if (!c.own) {
            delete ch;
            for (Orv::Object *o : made) delete o;
        }
        for (Character *o : mOwn) delete o;
        // The pointers are dangling now, and the next case's loop would delete them again.
        mOwn.clear();
    }
}

// Directory revisions 4 and 5 list drawables, not groups, so the load has to make a group per
// level and name it by the level's index. The two differ in the string that follows the directory
// part.
TEST_F(CharacterRecordTest, OldestFormMakesGroupsFromDrawables) {
    for (int old : {4, 5}) {
        SCOPED_TRACE(old);
        Character *ch = OwnCharacter("char");
        TestDraw *head = Make<TestDraw>("head.mesh", ch);
        TestDraw *body = Make<TestDraw>("body.mesh", ch);
        RndDir *scratch = Make<RndDir>("scratch");
        scratch->SetSphere(Sphere(Vector3(0, 0, 36), 2));
        // With radius 2 the sizes become 1.5 / 0.75 / 2 = 1 and 0.75 / 0.75 / 2 = 0.5. The mesh
        // body is in both levels, so each group must list it.
        Record r = {1, old, {{{1.5f, nullptr, {"head.mesh", "gone.mesh", "body.mesh"}}, {0.75f, nullptr, {"body.mesh"}}}},
                    nullptr, false, nullptr};
        MemStream s;
        WriteRecord(r, scratch, s);
        s.Seek(0, BinStream::kSeekBegin);
        ch->Load(s);
        EXPECT_TRUE(s.Eof());
        ASSERT_EQ(ch->Lods().size(), 2u);
        RndGroup *g0 = ch->Lods()[0].Group(), *g1 = ch->Lods()[1].Group();
        ASSERT_TRUE(g0 && g1);
        EXPECT_STREQ(g0->Name(), "lod0.grp");
        EXPECT_STREQ(g1->Name(), "lod1.grp");
        EXPECT_EQ(g0->Dir(), ch);
        // The name that finds nothing is skipped.
        EXPECT_EQ(g0->Objects().size(), 2);
        // The group keeps the record's order, so head comes first although body is there too.
        EXPECT_EQ(*g0->Objects().begin(), head);
        EXPECT_EQ(*g1->Objects().begin(), body);
        EXPECT_FLOAT_EQ(ch->Lods()[0].ScreenSize(), 1);
        EXPECT_FLOAT_EQ(ch->Lods()[1].ScreenSize(), 0.5f);
        delete scratch;
        for (Character *o : mOwn) delete o;
        mOwn.clear();
    }
}

// The directory part comes from plain, an untouched character, so the bytes can match only if
// loading and saving change nothing in it.
TEST_F(CharacterRecordTest, RevisionNineSavesBackToTheSameBytes) {
    Character *ch = OwnCharacter("char");
    Make<RndGroup>("lod0.grp", ch);
    Make<RndGroup>("lod1.grp", ch);
    Make<RndGroup>("shadow.grp", ch);
    Bone("bone_pelvis.trans", ch, Vector3(0, 0, 30));
    Character *plain = OwnCharacter("plain");
    MemStream s;
    Record r = {9, 0, {{{3, "lod0.grp", {}}, {1.5f, "lod1.grp", {}}}}, "shadow.grp", true, "bone_pelvis.trans"};
    WriteRecord(r, plain, s);
    s.Seek(0, BinStream::kSeekBegin);
    ch->Load(s);
    MemStream back;
    ch->Save(back);
    // Equal sizes are required first, or the comparison below could run past the shorter buffer.
    ASSERT_EQ(back.BufferSize(), s.BufferSize());
    EXPECT_EQ(memcmp(back.Buffer(), s.Buffer(), s.BufferSize()), 0);
}

TEST_F(CharacterRecordTest, BadCountsAreALoadError) {
    // The count lands on the first field after the directory part, which is the level count in
    // revision 9 and the count of lists in revision 8.
    const struct {
        const char *what;
        int rev;
        int count;
    } cases[] = {
        {"negative level count", 9, -1},
        {"level count past the end", 9, 1000000},
        {"negative count of lists", 8, -5},
        {"lists past the end", 8, 0x7fffffff},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Character *ch = OwnCharacter("char");
        Character *plain = OwnCharacter("plain");
        MemStream s;
        s << c.rev;
        plain->RndDir::Save(s);
        // The record ends here, so a positive count also promises more than the stream holds.
        s << c.count;
        s.Seek(0, BinStream::kSeekBegin);
        EXPECT_FAILS_WITH(ch->Load(s), "Bad count");
        EXPECT_TRUE(ch->Lods().empty());
        for (Character *o : mOwn) delete o;
        mOwn.clear();
    }
}

// The first record breaks off in the middle of its levels. Nothing the load remembers of the
// oldest form may carry over to the next character's read.
TEST_F(CharacterRecordTest, AFailedOldRecordLeavesTheNextReadAlone) {
    Character *old = OwnCharacter("old");
    Character *plain = OwnCharacter("plain");
    MemStream bad;
    // Revision 1 with directory revision 4, the form whose levels hold drawable names.
    bad << 1 << 4;
    plain->RndTransformable::Save(bad);
    plain->RndDrawable::Save(bad);
    plain->ObjectDir::Save(bad);
    // One list of one level whose drawable count runs past the end.
    bad << 1 << 1 << 1.0f << 100000;
    bad.Seek(0, BinStream::kSeekBegin);
    EXPECT_FAILS_WITH(old->Load(bad), "Bad count");
    delete old;
    // The deleted character was made first, so it is the first entry; left in the list it would be
    // a dangling pointer.
    mOwn.erase(mOwn.begin());

    Character *next = OwnCharacter("next");
    Make<RndGroup>("lod0.grp", next);
    MemStream s;
    // The shadow is an empty name and not null, since null would make WriteRecord leave out the
    // levels too.
    Record r = {9, 0, {{{3, "lod0.grp", {}}}}, "", false, ""};
    WriteRecord(r, plain, s);
    s.Seek(0, BinStream::kSeekBegin);
    next->Load(s);
    // Had the read still expected drawable names, it would have taken the group name's bytes for a
    // count.
    EXPECT_TRUE(s.Eof());
    ASSERT_EQ(next->Lods().size(), 1u);
    EXPECT_STREQ(next->Lods()[0].Group()->Name(), "lod0.grp");
}

} // namespace
