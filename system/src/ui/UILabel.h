#pragma once
#include "ui/UIComponent.h"

class RndText;

// A text component: the localised text of a token, or a literal string, laid out by its UI
// resource's `text` template and drawn with the font the resource gives its state.
class UILabel : public UIComponent {
    ORV_DECLARE_OBJECT(UILabel)
public:
    static const int REV = 1;

    UILabel();
    virtual ~UILabel();
    static void Init();

    void Update() override;
    void DrawShowing(DrawType type) override;
    RndDrawable *CollideShowing(const Segment &seg, float &dist, Plane &plane) override;
    int CollidePlane(const Plane &plane) override;
    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    const char *DisplayText() const;
    void SetLocalized(const char *text);
    // Brings the text up to date after a property change.
    void Sync();

    RndText *Text() const { return mText; }
    Symbol TextToken() const { return mTextToken; }
    bool Localize() const { return mLocalize; }
    void SetTextToken(Symbol token) { mTextToken = token; }
    void SetLocalize(bool b) { mLocalize = b; }

protected:
    // The resource every label needs: fatal without one.
    UIResource *Res() const;

    RndText *mText;
    Symbol mTextToken;
    bool mLocalize;
};
