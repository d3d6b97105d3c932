#pragma once
#include "ui/UILabel.h"

class ButtonDownMsg;

// A label that can be selected: Cross while it has the focus starts its selection.
class UIButton : public UILabel {
    ORV_DECLARE_OBJECT(UIButton)
public:
    static const int REV = 0;

    static void Init();

    DataNode Handle(DataArray *msg, bool warn) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;

    DataNode OnMsg(const ButtonDownMsg &msg);
};
