#pragma once
// The choosing panels' tests: the UI on the null renderer with the band's buttons and sliders,
// a small set of characters and guitars, and panels whose directory a test builds.
#include "band/BandButton.h"
#include "band/BandPlacer.h"
#include "band/BandSlider.h"
#include "char/Character.h"
#include "game/flow/GameConfig.h"
#include "game/flow/PlayerConfig.h"
#include "game/meta/Campaign.h"
#include "obj/Locale.h"
#include <cstdio>
#include "obj/SystemConfig.h"
#include "support/Capture.h"
#include "ui/UITestSupport.h"
#include <string>
#include <sys/stat.h>
#include <vector>

typedef std::vector<std::string> Lines;

// Eight outfits of four characters, and guitars with skins of shared and own names.
inline const char *kChoosingConfig = R"(
(characters
   (axel (axel_a) (axel_b)) (judy (judy_a) (judy_b)) (izzy (izzy_a) (izzy_b)) (grim (grim_a) (grim_b))
   (eddie (eddie_a) (eddie_b)) (clive (clive_a) (clive_b)) (xav (xav_a) (xav_b)))
(guitars
   (plain (type guitar) (skins (plain_blue (outfit "plain") (mat "blue.mat")) (red (outfit "plain") (mat "red.mat"))))
   (flyer (type guitar) (skins (red (outfit "flyer") (mat "red.mat"))))
   (solo (type guitar) (skins (solo_only (outfit "solo") (mat "blue.mat"))))
   (thumper (type bass) (skins (thumper_grey (outfit "thumper") (mat "blue.mat")))))
)";

// A panel class whose directory the test makes (the panel deletes it when it unloads).
template <class P> class Built : public P {
public:
    void SetDir(PanelDir *dir) { this->mDir = dir; }
};

class ChoosingTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // Added to the configuration the UI started with: its classes hold on to their sections.
        AddTo(SystemConfig()->FindArray("objects"), R"(
   (BandButton
      (focus_anim_duration 0.5)
      (resource_file "label.pexa")
      (texts (text text.tmpl (normal white.font) (focused yellow.font) (disabled grey.font) (selecting red.font)))
      (types))
   (BandSlider
      (resource_file "bslider.pexa")
      (meshes (bar.mesh (normal white.mat)) (knob.mesh (normal white.mat)))
      (texts (text cap.tmpl (normal white.font) (focused white.font) (selecting white.font)))
      (types (plain (text cap.tmpl))))
   (BandPlacer (types)))");
        AddTo(SystemConfig(), kChoosingConfig);
        WriteResources();
        WriteButtonScene();
        WriteBandSliderResource();
        BandButton::Init();
        BandSlider::Init();
        Orv::Object::RegisterFactory(BandPlacer::StaticClassName(), BandPlacer::NewObject);
        Character::Init();
        mConfig.reset(new GameConfig);
        TheGameConfig->SetNumPlayers(2);
        mCatcher.mSeen.clear();
        TheUI.SetFirstHandler(&mCatcher);
    }
    void TearDown() override {
        TheUI.SetFirstHandler(nullptr);
        if (mCareer) TheLocale.Terminate();
        mCareer.reset();
        mConfig.reset();
        delete BandButton::ButtonDir();
        BandButton::SetButtonDir(nullptr);
        UITest::TearDown();
    }
    void AddTo(DataArray *to, const char *text) {
        DataArray *blocks = Parse(text);
        for (int i = 0; i < blocks->Size(); i++) to->Insert(to->Size(), blocks->Node(i));
    }
    // ui/button.pexa: the buttons' poses, one key.
    void WriteButtonScene() {
        mkdir("ui", 0777);
        RndDir *dir = new RndDir;
        dir->SetName("button.pexa", dir);
        RndTransAnim *anim = Orv::Object::New<RndTransAnim>();
        anim->SetName("button.tnm", dir);
        anim->TransKeys().Add(Vector3(0, 0, 0), 0, false);
        ASSERT_TRUE(DirLoader::SaveObjects("ui/button.pexa", dir));
        delete dir;
    }
    // bslider.pexa: the slider's bar, knob and knob.anim, and its caption cap.tmpl.
    void WriteBandSliderResource() {
        RndDir *dir = new RndDir;
        dir->SetName("bslider.pexa", dir);
        Orv::Object::New<RndMat>()->SetName("white.mat", dir);
        for (const char *name : {"bar.mesh", "knob.mesh"}) Square(name, dir, 5)->SetTransParent(dir, false);
        RndTransAnim *anim = Orv::Object::New<RndTransAnim>();
        anim->SetName("knob.anim", dir);
        anim->SetTrans(dir->Find<RndMesh>("knob.mesh"));
        anim->TransKeys().Add(Vector3(-100, 0, 0), 0, false);
        anim->TransKeys().Add(Vector3(100, 0, 0), 1, false);
        RndMat *fmat = Orv::Object::New<RndMat>();
        fmat->SetName("white.fmat", dir);
        RndFont *font = Orv::Object::New<RndFont>();
        font->SetName("white.font", dir);
        font->SetMat(fmat);
        RndText *t = Orv::Object::New<RndText>();
        t->SetName("cap.tmpl", dir);
        t->SetFont(font);
        ASSERT_TRUE(DirLoader::SaveObjects("bslider.pexa", dir));
        delete dir;
    }
    // A root panel directory for a built panel, which deletes it.
    PanelDir *Dir(const char *name) { return NewPanelDir(name); }
    template <class T> T *In(PanelDir *dir, const char *name, const char *type = "") {
        T *w = Orv::Object::New<T>();
        w->SetName(name, dir);
        w->SetType(Symbol(type));
        return w;
    }
    // The messages that reached the UI's first handler, as "SYMBOL ARG ...", but for the traffic of
    // focus and screen changes.
    struct Catcher : public Orv::Object {
        DataNode Handle(DataArray *msg, bool) override {
            Symbol m = msg->Sym(1);
            if (m == Symbol("component_focus") || m == Symbol("screen_change") || m == Symbol("transition_complete"))
                return DataNode(kDataUnhandled, 0);
            std::string line = m.Str();
            for (int i = 2; i < msg->Size(); i++) {
                const DataNode &n = msg->Node(i);
                line += " ";
                if (n.Type() == kDataInt) line += std::to_string(n.Int(msg));
                else if (n.Type() == kDataSymbol || n.Type() == kDataString) line += n.Str(msg);
                else if (n.Type() == kDataObject) line += n.GetObj(msg) ? n.GetObj(msg)->Name() : "-";
                else line += "?";
            }
            mSeen.push_back(line);
            return DataNode(kDataUnhandled, 0);
        }
        Lines Take() {
            Lines t = mSeen;
            mSeen.clear();
            return t;
        }
        Lines mSeen;
    } mCatcher;
    // A career whose store sells `character` and `outfit` (locked until bought); the rest of
    // the characters are every player's.
    void StartCareer(const char *character, const char *outfit) {
        AddTo(SystemConfig(), MakeString(R"(
(campaign
   (order (v1 s1 s2 s3 s4 s5))
   (required_songs (0 3 4) (1 3 4) (2 4 4) (3 4 4))
   (cash (starting 100) (star_awards (0 1 2 3) (1 1 2 3) (2 1 2 3) (3 1 2 3))
      (status_awards (0 1 2 3) (1 1 2 3) (2 1 2 3) (3 1 2 3)))
   (unlock_game_modes multi_coop))
(store (song) (guitar) (skin) (character (%s (price 300))) (outfit (%s (price 100))) (video))
(songs (s1) (s2) (s3) (s4) (s5)))",
                                         character, outfit));
        // The career's high-score tables start with names from the language table.
        if (FILE *f = fopen("choosing_lang.dta", "w")) {
            for (int i = 0; i < 5; i++) fprintf(f, "(highscore_dummy_%d \"P%d\")\n", i, i);
            fclose(f);
        }
        AddTo(SystemConfig(), "(locale choosing_lang.dta)");
        TheLocale.Init();
        mCareer.reset(new Campaign);
    }
    std::unique_ptr<GameConfig> mConfig;
    std::unique_ptr<Campaign> mCareer;
};
