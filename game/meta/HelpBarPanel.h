#pragma once
#include "math/Color.h"
#include "math/Vec.h"
#include "ui/UIPanel.h"
#include <vector>

class ObjectDir;
class RndMesh;
class RndText;

// One piece of the help bar: an icon or a label over the bar's background box.
class HelpBarElement {
public:
    virtual ~HelpBarElement() {}
    virtual void SetColor(const Orv::Color &) {}
    virtual void UpdateContent(Symbol content) = 0;
    virtual void UpdateXfm(const Vector3 &pos) = 0;
    virtual float Width() { return 0; }
    virtual void Draw() = 0;
    // The background's pieces in the help bar's scene.
    static void Init();

protected:
    static void DrawMidBG(const Vector3 &pos, float width);
    static void DrawLeftBG(const Vector3 &pos);
    static void DrawRightBG(const Vector3 &pos, float width);
    static RndMesh *sMidBG;
    static RndMesh *sLeftBG;
    static RndMesh *sRightBG;
};

class LabelHBElement : public HelpBarElement {
public:
    explicit LabelHBElement(RndText *tmpl);
    virtual ~LabelHBElement();
    virtual void UpdateContent(Symbol token);
    virtual void UpdateXfm(const Vector3 &pos);
    virtual float Width();
    virtual void Draw();
    RndText *Text() const { return mText; }

private:
    RndText *mText;
    Orv::Color mColor;
    float mScale;
};

class ButtonHBElement : public HelpBarElement {
public:
    ButtonHBElement(RndMesh *tmpl, float width);
    virtual ~ButtonHBElement();
    virtual void UpdateContent(Symbol kind);
    virtual void UpdateXfm(const Vector3 &pos);
    virtual void Draw();
    RndMesh *Mesh() const { return mMesh; }

private:
    RndMesh *mMesh;
    float mWidth;
};

class StrumBarHBElement : public ButtonHBElement {
public:
    StrumBarHBElement(RndMesh *tmpl, float width) : ButtonHBElement(tmpl, width) {}
};

// The strip of hints along the bottom of the front-end screens: from a description such as
// ((fret1 select) (start pause) (text hint)), icons each followed by a localized label, laid out
// from the scene's start marker (a strum entry at its own marker), drawn last by the screen.
class HelpBarPanel : public UIPanel {
    ORV_DECLARE_OBJECT(HelpBarPanel)
public:
    HelpBarPanel();
    virtual ~HelpBarPanel();
    virtual DataNode Handle(DataArray *msg, bool warn) override;
    virtual void SetTypeDef(DataArray *def) override;
    virtual void Draw() override { mNeedsDraw = true; }
    virtual void Enter() override;
    virtual void FinishLoad() override;

    // Entries past the labels or buttons made are skipped with a notice.
    void SetDisplay(DataArray *display);
    bool NeedsDraw() const { return mNeedsDraw; }
    void ResetDraw() { mNeedsDraw = false; }
    // Nothing while the panel is not up or a screen change runs.
    void DrawHelpBar();
    const std::vector<HelpBarElement *> &Shown() const { return mShown; }
    // The scene's objects from a directory already loaded, as FinishLoad takes them.
    void SetUp(ObjectDir *dir);

    static HelpBarPanel *sInstance;

private:
    void AddElement(HelpBarElement *e, float spacing, int node, const DataArray *entry, Vector3 &pos);
    void DeleteElements();

    float mButtonSpacing;
    float mTextSpacing;
    float mStrumBarSpacing;
    int mMaxLabels;
    int mMaxButtons;
    std::vector<LabelHBElement *> mLabels;
    std::vector<ButtonHBElement *> mButtons;
    Vector3 mStartPos;
    Vector3 mStrumPos;
    std::vector<HelpBarElement *> mShown;
    StrumBarHBElement *mStrumBar;
    bool mNeedsDraw;
};

extern ObjectDir *TheHelpDir;
