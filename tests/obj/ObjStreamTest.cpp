/*
 * Writes handles, handle lists and records to a memory stream and reads them back, checking the
 * exact bytes and the objects the names lead to. A handle is stored as its target's name, and
 * reading looks that name up from the directory of the handle's owner. The tests therefore write
 * first, go back to the start with Rewound and then read. A CaptureDebug made before the read
 * collects reports of names that lead nowhere, which are expected only in ORV_DEBUG builds.
 */
#include "ObjectTestSupport.h"
#include "obj/ObjStream.h"
#include "utl/MemStream.h"

namespace {

class ObjStreamTest : public ObjectTest {
protected:
    // Writing and reading share one position, so it must go back to the start before the first
    // read. Returning the stream lets the read follow in the same expression.
    MemStream &Rewound(MemStream &s) {
        s.Seek(0, BinStream::kSeekBegin);
        return s;
    }
    // The size is passed because the data contains zero bytes, which would end a plain C string
    // early.
    static std::string Bytes(const MemStream &s) { return std::string(s.Buffer(), s.BufferSize()); }
    // A null entry prints as "-", so an entry kept empty ("a - c") differs from one that was
    // dropped ("a c").
    static std::string Names(const ObjPtrList<Orv::Object> &l) {
        std::string out;
        for (auto it = l.begin(); it != l.end(); ++it) {
            if (!out.empty()) out += ' ';
            out += *it ? (*it)->Name() : "-";
        }
        return out;
    }
};

TEST_F(ObjStreamTest, HandlesAreStoredByName) {
    TestObj *owner = Make<TestObj>("owner");
    TestObj *target = Make<TestObj>("target");
    ObjPtr<Orv::Object> empty(owner), full(owner, target);
    MemStream s;
    s << empty << full;
    // The empty handle is a zero length alone; the full one is the length 6, low byte first, and
    // six letters: 4 + 4 + 6 = 14 bytes.
    EXPECT_EQ(Bytes(s), std::string("\0\0\0\0\6\0\0\0target", 14));

    CaptureDebug out;
    // a starts out pointing at target, so reading the empty name must clear it.
    ObjPtr<TestObj> a(owner, target), b(owner);
    Rewound(s) >> a >> b;
    EXPECT_EQ(a.Ptr(), nullptr);
    EXPECT_EQ(b.Ptr(), target);
    EXPECT_EQ(out.Text(), "");

    // Owner-decided handles are set directly, without asking the owner.
    int calls = owner->mReplaceCalls;
    ObjOwnerPtr<Orv::Object> owned(owner);
    MemStream t;
    // A plain string has the same layout as a stored handle, so the tests can write names
    // directly.
    t << "target";
    Rewound(t) >> owned;
    EXPECT_EQ(owned.Ptr(), target);
    EXPECT_EQ(owner->mReplaceCalls, calls);
}

TEST_F(ObjStreamTest, NamesResolveInTheOwnersDirectoryAndBelow) {
    ObjectDir *proxy = Make<ObjectDir>("proxy");
    TestObj *owner = Make<TestObj>("owner", proxy);
    // Lives in the main directory, above the owner's own, where the lookup must not reach.
    Make<TestObj>("up");
    ObjectDir *sub = new ObjectDir;
    sub->SetName("sub", sub);
    TestObj *below = Make<TestObj>("below", sub);
    proxy->AppendSubDir(sub);
    Make<OtherObj>("other", proxy);

    struct Case {
        const char *name;
        Orv::Object *want;
        // Whether an ORV_DEBUG build reports the name as not found. An empty name means no target
        // and is not reported; an object of the wrong class is.
        bool reported;
    };
    const Case cases[] = {
        {"below", below, false},
        {"up", nullptr, true},
        {"other", nullptr, true},
        {"", nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MemStream s;
        s << c.name;
        CaptureDebug out;
        ObjPtr<TestObj> h(owner);
        Rewound(s) >> h;
        EXPECT_EQ((Orv::Object *)h.Ptr(), c.want);
#ifdef ORV_DEBUG
        bool noted = out.Text().find(std::string("Couldn't find ") + c.name + " in ") != std::string::npos;
        EXPECT_EQ(noted, c.reported) << out.Text();
#else
        EXPECT_EQ(out.Text(), "");
#endif
    }
    // The handle that held it deletes it.
    proxy->SubDirs().clear();
}

TEST_F(ObjStreamTest, HandlesOutsideADirectoryFindNothing) {
    // Never named into a directory, so a handle it owns has nowhere to look.
    TestObj loose;
    Make<TestObj>("target");
    for (const char *name : {"target", ""}) {
        SCOPED_TRACE(name);
        MemStream s;
        s << name;
        CaptureDebug out;
        ObjPtr<Orv::Object> h(&loose);
        Rewound(s) >> h;
        EXPECT_EQ(h.Ptr(), nullptr);
#ifdef ORV_DEBUG
        // *name is 0 for the empty string, so a report is expected only for "target".
        EXPECT_EQ(out.Text().find("No dir to find target") != std::string::npos, *name != 0) << out.Text();
#endif
    }
}

TEST_F(ObjStreamTest, NameLengthLimit) {
    TestObj *owner = Make<TestObj>("owner");
    std::string longest(127, 'n');
    TestObj *target = Make<TestObj>(longest.c_str());
    MemStream s;
    // With its terminator the first name takes 128 characters, just the limit, and the second
    // takes 129 and fails.
    s << longest.c_str() << std::string(128, 'm').c_str();
    ObjPtr<Orv::Object> h(owner);
    Rewound(s) >> h;
    EXPECT_EQ(h.Ptr(), target);
    EXPECT_FAILS_WITH(s >> h, "String chars 129 > 128");
}

TEST_F(ObjStreamTest, ListsWithMissingAndNullEntries) {
    TestObj *owner = Make<TestObj>("owner");
    TestObj *a = Make<TestObj>("a"), *c = Make<TestObj>("c");
    ObjPtrList<Orv::Object> withNull(owner, ObjPtrList<Orv::Object>::kNullDeleted);
    withNull.push_back(a);
    withNull.push_back(nullptr);
    withNull.push_back(c);
    MemStream s;
    s << withNull;
    // The count 3, then each name, with the null entry as a zero length: 4 + 5 + 4 + 5 = 18 bytes.
    EXPECT_EQ(Bytes(s), std::string("\3\0\0\0\1\0\0\0a\0\0\0\0\1\0\0\0c", 18));

    ObjPtrList<Orv::Object> back(owner, ObjPtrList<Orv::Object>::kNullDeleted);
    // Reading must replace this entry, not add to it.
    back.push_back(c);
    Rewound(s) >> back;
    EXPECT_EQ(Names(back), "a - c");

    ObjPtrList<Orv::Object> strict(owner);
#ifdef ORV_DEBUG
    // The default mode takes no null entries, so the empty name in the middle makes the read fail.
    EXPECT_FAILS_WITH(Rewound(s) >> strict, "Error: obj");
#endif

    MemStream missing;
    missing << 3 << "a" << "gone" << "c";
    CaptureDebug out;
    // With ORV_DEBUG the unknown name is reported and its entry dropped; otherwise it silently
    // becomes a null entry.
    Rewound(missing) >> back;
#ifdef ORV_DEBUG
    EXPECT_EQ(Names(back), "a c");
    EXPECT_NE(out.Text().find("Couldn't find gone in "), std::string::npos);
#else
    EXPECT_EQ(Names(back), "a - c");
    EXPECT_EQ(out.Text(), "");
#endif
}

// A record that knows which instance read it.
struct Rec {
    // Each record built from an owner gets the next number, so an unchanged mId shows that a
    // record was kept and not built anew.
    explicit Rec(Orv::Object *owner) : mRef(owner), mId(++sMade) {}
    void Load(BinStream &s) { s >> mValue >> mRef; }
    void Save(BinStream &s) const { s << mValue << mRef; }
    ObjPtr<Orv::Object> mRef;
    int mId;
    int mValue = 0;
    static int sMade;
};
int Rec::sMade = 0;

TEST_F(ObjStreamTest, RecordContainersResizeFromTheOwner) {
    TestObj *owner = Make<TestObj>("owner");
    TestObj *t = Make<TestObj>("t");
    ObjVector<Rec> v(owner);
    v.Resize(5);
    for (Rec &r : v) r.mRef = t;
    std::vector<int> ids;
    for (Rec &r : v) ids.push_back(r.mId);

    MemStream two;
    // A count of 2, then a value and a name for each record; the second has no target.
    two << 2 << 7 << "t" << 8 << "";
    Rewound(two) >> v;
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].mId, ids[0]);
    EXPECT_EQ(v[1].mValue, 8);
    EXPECT_EQ(v[1].mRef.Ptr(), nullptr);
    // Five records pointed at t. The three cut off and the one read with an empty name must all
    // have let go, leaving v[0].
    EXPECT_EQ(t->Refs().size(), 1u);

    MemStream five;
    // Two vectors stand back to back in one stream. The first read must stop exactly where the
    // second begins, since the second read goes on without rewinding.
    five << v;
    five << 5;
    for (int i = 0; i < 5; i++) five << i << "t";
    Rewound(five) >> v;
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].mValue, 7);
    five >> v;
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].mId, ids[0]);
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(v[i].mValue, i);
        // The three records added by growing from 2 to 5 must get the container's owner as well.
        EXPECT_EQ(v[i].mRef.Owner(), owner);
        EXPECT_EQ(v[i].mRef.Ptr(), t);
    }

    ObjList<ObjPtr<Orv::Object>> l(owner);
    MemStream names;
    names << 2 << "t" << "owner";
    Rewound(names) >> l;
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l.front().Ptr(), t);
    MemStream none;
    none << 0;
    // A count of zero must remove the two entries read before.
    Rewound(none) >> l;
    EXPECT_TRUE(l.empty());
}

TEST_F(ObjStreamTest, DirectoryHandlesWriteTheirFileRelativeToTheRoot) {
    ObjDirPtr<ObjectDir> empty;
    MemStream s;
    s << empty;
    EXPECT_EQ(Bytes(s), std::string(4, '\0'));
    // A directory with no file of its own has no path to write.
    ObjectDir *mem = new ObjectDir;
    ObjDirPtr<ObjectDir> held;
    // The only reference to mem, which is deleted along with it.
    held = mem;
    MemStream t;
    t << held;
    EXPECT_EQ(Bytes(t), std::string(4, '\0'));
}

}
