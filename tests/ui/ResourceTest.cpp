#include "UITestSupport.h"
#include "obj/Locale.h"
#include "utl/MemStream.h"

namespace {

typedef std::vector<std::string> Lines;

class ResourceTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        WriteResources();
    }
    template <class T> T *Widget(const char *name, const char *type) {
        T *w = Make<T>(name);
        w->SetType(Symbol(type));
        return w;
    }
};

TEST_F(ResourceTest, AComponentTakesItsTypesResourceElseItsClasses) {
    const struct {
        const char *cls;
        const char *type;
        const char *id;
    } kCases[] = {
        {"UILabel", "title", "UILabel:title"},
        // The same file as the class: the type's own resource still.
        {"UILabel", "same_file", "UILabel:same_file"},
        {"UILabel", "", "UILabel"},
        // A type with no file of its own uses the class's file.
        {"UISlider", "vertical", "UISlider:vertical"},
        // A type the class does not list: the class's.
        {"UILabel", "nowhere", "UILabel"},
        {"UIButton", "shared", "UIButton:shared"},
        // A class without a resource file gives none.
        {"UIComponent", "plain", nullptr},
        {"UITrigger", "", nullptr},
    };
    // The class resource loaded throughout, so that types without texts copy its list.
    Widget<UILabel>("keep", "");
    for (const auto &c : kCases) {
        SCOPED_TRACE(std::string(c.cls) + ":" + c.type);
        UIComponent *w = dynamic_cast<UIComponent *>(Orv::Object::NewObject(Symbol(c.cls)));
        ASSERT_NE(w, nullptr);
        w->SetName("w", Main());
        w->SetType(Symbol(c.type));
        UIResource *r = w->Resource();
        EXPECT_STREQ(r ? r->ID().Str() : "-", c.id ? c.id : "-");
        if (r) {
            EXPECT_NE(r->Dir(), nullptr);
        }
        delete w;
    }
}

TEST_F(ResourceTest, IdentifiersAndTheSortedList) {
    EXPECT_EQ(UIResource::MakeID(Symbol("UILabel"), Symbol()), Symbol("UILabel"));
    EXPECT_EQ(UIResource::MakeID(Symbol("UILabel"), Symbol("title")), Symbol("UILabel:title"));
    Lines ids;
    for (UIResource *r : TheUI.Resources()) ids.push_back(r->ID().Str());
    EXPECT_EQ(ids, (Lines{"UIButton", "UIButton:shared", "UILabel", "UILabel:no_fonts", "UILabel:no_template",
                          "UILabel:same_file", "UILabel:title", "UIList", "UIList:icons",
                          "UIList:menu", "UIList:plain", "UIPicture", "UIPicture:default",
                          "UIPicture:no_mat", "UIPicture:no_mesh", "UIPicture:photo", "UISlider", "UISlider:copied_meshes",
                          "UISlider:vertical"}));
    // Terminate deletes them; a component outliving them lets go of nothing.
    UILabel *l = Widget<UILabel>("l", "title");
    TheUI.Terminate();
    EXPECT_TRUE(TheUI.Resources().empty());
    EXPECT_EQ(l->Resource(), nullptr);
    delete l;
    TheUI.Init();
}

TEST_F(ResourceTest, UsersShareOneLoadAndTheLastReleaseUnloads) {
    UILabel *a = Widget<UILabel>("a", "");
    UIResource *r = a->Resource();
    RndDir *dir = r->Dir();
    EXPECT_EQ(r->Users(), 1);
    UILabel *b = Widget<UILabel>("b", "");
    EXPECT_EQ(r->Users(), 2);
    EXPECT_EQ(r->Dir(), dir);
    // Another type of the same file shares the loaded directory.
    UILabel *c = Widget<UILabel>("c", "same_file");
    EXPECT_EQ(c->Resource()->Dir(), dir);
    delete a;
    EXPECT_EQ(r->Users(), 1);
    EXPECT_NE(r->Dir(), nullptr);
    // A type changed at run time: the old resource let go, the new one loaded, the text laid
    // out again with the new template.
    b->SetType(Symbol("title"));
    EXPECT_EQ(r->Users(), 0);
    EXPECT_EQ(r->Dir(), nullptr);
    EXPECT_EQ(b->Resource()->ID(), Symbol("UILabel:title"));
    EXPECT_EQ(b->Text()->Font(), b->Resource()->Dir()->Find<RndFont>("white.font"));
    delete b;
    delete c;
}

TEST_F(ResourceTest, TwoDeferredLoadsOfOneFile) {
    // A label of type title and a button of type shared, both on title.pexa, read from records
    // together: the second load meets the first one still loading.
    std::string records[2];
    {
        UILabel *l = Widget<UILabel>("l", "title");
        UIButton *b = Widget<UIButton>("b", "shared");
        MemStream ls, bs;
        l->Save(ls);
        b->Save(bs);
        records[0].assign((const char *)ls.Buffer(), ls.Tell());
        records[1].assign((const char *)bs.Buffer(), bs.Tell());
        delete l;
        delete b;
    }
    UIComponent *widgets[2] = {Make<UILabel>("t"), Make<UIButton>("u")};
    MemStream in[2];
    for (int i = 0; i < 2; i++) {
        in[i].Write(records[i].data(), (int)records[i].size());
        in[i].Seek(0, BinStream::kSeekBegin);
    }
    NoticeCatcher notices;
    for (int i = 0; i < 2; i++) widgets[i]->PreLoad(in[i]);
    for (int i = 0; i < 2; i++) widgets[i]->PostLoad(in[i]);
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("Can't share unloaded dir"), std::string::npos);
    EXPECT_NE(notices.Notices()[0].find("title.pexa"), std::string::npos);
    // The second takes the file once the first has it.
    ASSERT_NE(widgets[0]->Resource()->Dir(), nullptr);
    EXPECT_EQ(widgets[1]->Resource()->Dir(), widgets[0]->Resource()->Dir());
    EXPECT_EQ(widgets[0]->Resource()->Users(), 1);
    EXPECT_EQ(widgets[1]->Resource()->Users(), 1);
}

TEST_F(ResourceTest, ALoadThatFindsTheFileLoadedTakesItsDirectory) {
    // A label and a button, both on label.pexa, read from records; the label's load finishes
    // before the button's starts, and the label lets the directory go before the button's
    // post-load.
    std::string records[2];
    UIComponent *src[2] = {Widget<UILabel>("l", ""), Widget<UIButton>("b", "")};
    for (int i = 0; i < 2; i++) {
        MemStream s;
        src[i]->Save(s);
        records[i].assign((const char *)s.Buffer(), s.Tell());
        delete src[i];
    }
    UILabel *a = Make<UILabel>("a");
    UIButton *b = Make<UIButton>("u");
    MemStream in[2];
    for (int i = 0; i < 2; i++) {
        in[i].Write(records[i].data(), (int)records[i].size());
        in[i].Seek(0, BinStream::kSeekBegin);
    }
    a->PreLoad(in[0]);
    ASSERT_NE(a->Resource(), nullptr);
    TheLoadMgr.GetLoader(a->Resource()->File(), true);
    b->PreLoad(in[1]);
    a->PostLoad(in[0]);
    delete a;
    b->PostLoad(in[1]);
    ASSERT_NE(b->Resource()->Dir(), nullptr);
    EXPECT_EQ(b->Text()->Font(), b->Resource()->Dir()->Find<RndFont>("white.font"));
}

TEST_F(ResourceTest, MissingLooksAreNoticesAndAMissingTemplateIsFatal) {
    UILabel *l = Widget<UILabel>("l", "no_fonts");
    RndFont *font = l->Text()->Font();
    {
        NoticeCatcher notices;
        l->DrawShowing(RndDrawable::kDrawNormal);
        EXPECT_EQ(notices.Notices(), (Lines{"UILabel:no_fonts: no font for normal"}));
        EXPECT_EQ(l->Text()->Font(), font);
        l->SetState(UIComponent::kFocused);
        l->DrawShowing(RndDrawable::kDrawNormal);
        EXPECT_EQ(l->Text()->Font(), l->Resource()->Dir()->Find<RndFont>("yellow.font"));
    }
    EXPECT_FAILS_WITH(Widget<UILabel>("m", "no_template"), "UILabel:no_template: no text template text");
    UISlider *s = Widget<UISlider>("s", "");
    s->SetState(UIComponent::kSelecting);
    NoticeCatcher notices;
    s->DrawShowing(RndDrawable::kDrawNormal);
    EXPECT_EQ(notices.Notices(), (Lines{"UISlider: no mat for selecting"}));
}

TEST_F(ResourceTest, ATypeWithoutListsCopiesTheClasssAsTheyAreAtItsFirstLoad) {
    // Before any component loaded the class resource: empty.
    UISlider *early = Widget<UISlider>("early", "copied_meshes");
    EXPECT_TRUE(early->Resource()->Meshes().empty());
    UISlider *cls = Widget<UISlider>("cls", "");
    EXPECT_EQ(cls->Resource()->Meshes().size(), 2u);
    EXPECT_TRUE(early->Resource()->Meshes().empty());
    // Unloaded and loaded again: it has them now.
    delete early;
    UISlider *late = Widget<UISlider>("late", "copied_meshes");
    EXPECT_EQ(late->Resource()->Meshes().size(), 2u);
}

TEST_F(ResourceTest, LocalizeTokenAndScrollDirection) {
    EXPECT_STREQ(LocalizeToken(Symbol("no_such_token")), "no_such_token");
    EXPECT_STREQ(RndText::sIgnoreMissingText, "no_such_token");
    const struct {
        int button;
        bool vertical;
        int dir;
    } kCases[] = {{12, true, -1}, {14, true, 1}, {13, true, 0}, {15, true, 0}, {15, false, -1},
                  {13, false, 1}, {12, false, 0}, {6, true, 0}};
    for (const auto &c : kCases) EXPECT_EQ(ScrollDirection(c.button, c.vertical), c.dir) << c.button << c.vertical;
}

} // namespace
