/*
 * Checks how an RndSet picks, keeps and drives its members. Colored stands in for a member: it
 * offers the properties a set's type can ask for and logs the messages it receives. The tests
 * change the set's type, list and properties through the same property and message calls a script
 * would use, then compare the member names and the notices raised. Cycles between sets, deleted
 * members and saved records are covered as well.
 */
#include "RndTestSupport.h"
#include "render/Set.h"
#include "support/Failure.h"

namespace {

// An object with a colour and, optionally, an alpha property; it records the messages it gets.
class Colored : public virtual Orv::Object {
    ORV_CLASSNAME(Colored)
public:
    explicit Colored(bool alpha = true) : mHasAlpha(alpha) {}
    // Without mHasAlpha the alpha symbol falls through to the base class, so the object looks to a
    // set like one that has no such property. This is what makes it unfit for the color_alpha
    // type.
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override {
        static Symbol color("color"), alpha("alpha");
        if (path->Sym(0) == color) return PropSync(mColor, val, path, 1, op);
        if (mHasAlpha && path->Sym(0) == alpha) return PropSync(mAlpha, val, path, 1, op);
        return Orv::Object::SyncProperty(path, val, op);
    }
    // The name is noted before the base class sees the message, so a message that nobody handles
    // is still recorded. Element 1 of the array is the message's name.
    DataNode Handle(DataArray *msg, bool warn) override {
        mGot.push_back(msg->Sym(1).Str());
        return Orv::Object::Handle(msg, warn);
    }
    bool mHasAlpha;
    Orv::Color mColor;
    float mAlpha = 1;
    std::vector<std::string> mGot;
};

class SetTest : public RndTest {
protected:
    Colored *Obj(const char *name, bool alpha = true, ObjectDir *dir = nullptr) {
        Colored *c = new Colored(alpha);
        c->SetName(name, dir ? dir : Main());
        return c;
    }
    static std::vector<std::string> Names(const RndSet *s) {
        std::vector<std::string> names;
        for (Orv::Object *o : s->Objects()) names.push_back(o->Name());
        return names;
    }
};

TEST_F(SetTest, AllowedObjectsFollowTheType) {
    // A directory of its own keeps the count of allowed objects exact, since objects in the main
    // directory stay out of it.
    ObjectDir *dir = Make<ObjectDir>("dir");
    RndSet *set = Make<RndSet>("set", dir);
    Obj("both", true, dir);
    Obj("color_only", false, dir);
    DataNode all = Send(set, "(allowed_objects)");
    EXPECT_EQ(all.Array()->Size(), 2) << "untyped: everything but the set";
    EXPECT_FALSE(set->AllowedObject(set));
    EXPECT_FALSE(set->AllowedObject(nullptr));

    set->SetType(Symbol("color_alpha"));
    EXPECT_EQ(set->Props(), std::vector<Symbol>({Symbol("color"), Symbol("alpha")}));
    DataNode allowed = Send(set, "(allowed_objects)");
    ASSERT_EQ(allowed.Array()->Size(), 1);
    EXPECT_EQ(allowed.Array()->GetObj(0), dir->FindObject("both", false));

    NoticeCatcher notices;
    // An untyped set accepts both objects; giving it the type again must then throw out the one
    // without alpha.
    set->SetType(Symbol());
    set->InsertProperty(Array("(objects 0)"), DataNode(dir->FindObject("both", false)));
    set->InsertProperty(Array("(objects 1)"), DataNode(dir->FindObject("color_only", false)));
    EXPECT_EQ(Names(set), std::vector<std::string>({"both", "color_only"}));
    set->SetType(Symbol("color_alpha"));
    EXPECT_EQ(Names(set), std::vector<std::string>({"both"}));
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "color_only not allowed in set");
    set->SetType(Symbol());
    // The list becomes both, color_only, color_only. Two equal neighbours catch a removal loop
    // that steps past the entry following the one it erased.
    for (int i : {1, 2}) set->InsertProperty(Array(MakeString("(objects %d)", i)), DataNode(dir->FindObject("color_only", false)));
    set->SetType(Symbol("color_alpha"));
    EXPECT_EQ(Names(set), std::vector<std::string>({"both"})) << "each entry of a member listed twice";
    notices.Clear();
    set->SetType(Symbol("odd"));
    EXPECT_EQ(set->Props(), std::vector<Symbol>({Symbol("color"), Symbol("alpha")}));
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "color not top-level property in set");
    delete dir;
}

TEST_F(SetTest, SharedPropertiesAndMessagesReachTheMembers) {
    RndSet *set = Make<RndSet>("set");
    set->SetType(Symbol("color_alpha"));
    Colored *members[3] = {Obj("a"), Obj("b"), Obj("c")};
    for (int i = 0; i < 3; i++) set->InsertProperty(Array(MakeString("(objects %d)", i)), DataNode(members[i]));
    // The editor object hears one record message for each of the three members when the property
    // is set, and none for the set's own copy of the value.
    RecordingObj *editor = Make<RecordingObj>("pexa");
    set->SetProperty(Symbol("alpha"), DataNode(0.25f));
    for (Colored *m : members) EXPECT_EQ(m->mAlpha, 0.25f);
    EXPECT_EQ(set->Property(Symbol("alpha"))->Float(), 0.25f) << "kept on the set too";
    EXPECT_EQ(editor->mGot, std::vector<std::string>({"record", "record", "record"}));
    delete editor;

    NoticeCatcher notices;
    // The result stays unhandled although the members got the message, because Colored passes it
    // on to the base class after noting it.
    DataNode r = Send(set, "(flash)");
    EXPECT_EQ(r.Type(), kDataUnhandled);
    for (Colored *m : members) EXPECT_EQ(m->mGot.back(), "flash");
    // Deleting a member must take it out of the set's list, leaving no dangling pointer.
    delete members[1];
    EXPECT_EQ(Names(set), std::vector<std::string>({"a", "c"}));
    delete set;
}

TEST_F(SetTest, ASetNeverHoldsItself) {
    RndSet *outer = Make<RndSet>("outer");
    RndSet *inner = Make<RndSet>("inner");
    outer->InsertProperty(Array("(objects 0)"), DataNode(inner));
    NoticeCatcher notices;
    // outer already holds inner, so adding outer here would close a loop. The insertion is refused
    // with a notice and inner stays empty.
    inner->InsertProperty(Array("(objects 0)"), DataNode(outer));
    EXPECT_TRUE(inner->Objects().empty());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "main/inner: main/outer leads back to it");
    // A set hands messages on to its members, so this call would never return if the loop had been
    // let in.
    Send(outer, "(anything)");
    RndSet *copy = Make<RndSet>("copy");
    copy->Copy(outer, Orv::kCopyFull);
    EXPECT_EQ(Names(copy), std::vector<std::string>({"inner"}));
    notices.Clear();
    // outer's list contains inner itself, so copying it must drop that entry, whereas the
    // unrelated copy above could keep it.
    inner->Copy(outer, Orv::kCopyFull);
    EXPECT_TRUE(inner->Objects().empty());
    EXPECT_EQ(notices.Notices().size(), 1u);
    // Listed twice, each entry goes.
    RndSet *twice = Make<RndSet>("twice");
    twice->InsertProperty(Array("(objects 0)"), DataNode(outer));
    twice->InsertProperty(Array("(objects 1)"), DataNode(outer));
    inner->Copy(twice, Orv::kCopyFull);
    EXPECT_TRUE(inner->Objects().empty());
    delete twice;
    delete copy;
    delete outer;
    delete inner;
}

TEST_F(SetTest, Records) {
    RndSet *set = Make<RndSet>("set");
    set->SetType(Symbol("color_alpha"));
    set->InsertProperty(Array("(objects 0)"), DataNode(Obj("a")));
    RndSet *back = RoundTrip(set, "back");
    EXPECT_EQ(Names(back), std::vector<std::string>({"a"}));
    EXPECT_EQ(back->Type(), Symbol("color_alpha"));
    NoticeCatcher notices;
    Image newer;
    // Revision 1 is too new; the load must give up before it touches the list, which still holds a
    // afterwards.
    newer.Int(1).ObjectPart().Int(0);
    back->Load(newer.Stream());
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_EQ(notices.Notices()[0], "Can't load new Set");
    EXPECT_EQ(Names(back), std::vector<std::string>({"a"}));
    delete back;
    delete set;
}

} // namespace
