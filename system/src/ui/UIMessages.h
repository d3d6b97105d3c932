#pragma once
#include "obj/Msg.h"

// What the UI tells the game, sent to TheUI's Handle with warnings off and passed along the
// input road (first handler, the ui section, the current screen, its focus panel, the panel's
// directory). Unlike pad input they are never dropped during a transition.

#define ORV_UI_MESSAGE_TYPE(sym)                                                                   \
    static Symbol Type() {                                                                         \
        static Symbol sType(sym);                                                                  \
        return sType;                                                                              \
    }

inline DataNode UIObjNode(Orv::Object *obj) { return DataNode(obj); }

// (screen_change new old back): a transition starts; either screen may be null.
class UIScreenChangeMsg : public Message {
public:
    UIScreenChangeMsg(Orv::Object *newScreen, Orv::Object *oldScreen, bool back)
        : Message(Type(), UIObjNode(newScreen), UIObjNode(oldScreen), DataNode(back ? 1 : 0)) {}
    explicit UIScreenChangeMsg(DataArray *msg) : Message(msg) {}
    ORV_UI_MESSAGE_TYPE("screen_change")
    Orv::Object *GetNewScreen() const { return mData->GetObj(2); }
    Orv::Object *GetOldScreen() const { return mData->GetObj(3); }
    bool GetBack() const { return mData->Int(4) != 0; }
};

// (transition_complete new old): the new screen has entered, or a pop has come back.
class UITransitionCompleteMsg : public Message {
public:
    UITransitionCompleteMsg(Orv::Object *newScreen, Orv::Object *oldScreen)
        : Message(Type(), UIObjNode(newScreen), UIObjNode(oldScreen)) {}
    explicit UITransitionCompleteMsg(DataArray *msg) : Message(msg) {}
    ORV_UI_MESSAGE_TYPE("transition_complete")
    Orv::Object *GetNewScreen() const { return mData->GetObj(2); }
    Orv::Object *GetOldScreen() const { return mData->GetObj(3); }
};

// (component_select_start component button pad): a handler that answers vetoes the selection.
class UIComponentSelectStartMsg : public Message {
public:
    UIComponentSelectStartMsg(Orv::Object *component, int button, int pad)
        : Message(Type(), UIObjNode(component), DataNode(button), DataNode(pad)) {}
    explicit UIComponentSelectStartMsg(DataArray *msg) : Message(msg) {}
    ORV_UI_MESSAGE_TYPE("component_select_start")
    Orv::Object *GetComponent() const { return mData->GetObj(2); }
    int GetButton() const { return mData->Int(3); }
    int GetPad() const { return mData->Int(4); }
};

// (component_select component): a selection has played out.
class UIComponentSelectMsg : public Message {
public:
    explicit UIComponentSelectMsg(Orv::Object *component) : Message(Type(), UIObjNode(component)) {}
    explicit UIComponentSelectMsg(DataArray *msg) : Message(msg) {}
    ORV_UI_MESSAGE_TYPE("component_select")
    Orv::Object *GetComponent() const { return mData->GetObj(2); }
};

// (component_focus new old dir): the focus moved inside a panel directory.
class UIComponentFocusChangeMsg : public Message {
public:
    UIComponentFocusChangeMsg(Orv::Object *newComp, Orv::Object *oldComp, Orv::Object *dir)
        : Message(Type(), UIObjNode(newComp), UIObjNode(oldComp), UIObjNode(dir)) {}
    explicit UIComponentFocusChangeMsg(DataArray *msg) : Message(msg) {}
    ORV_UI_MESSAGE_TYPE("component_focus")
    Orv::Object *GetNewFocus() const { return mData->GetObj(2); }
    Orv::Object *GetOldFocus() const { return mData->GetObj(3); }
    Orv::Object *GetDir() const { return mData->GetObj(4); }
};

// (component_scroll component): a list finished a scroll step.
class UIComponentScrollMsg : public Message {
public:
    explicit UIComponentScrollMsg(Orv::Object *component) : Message(Type(), UIObjNode(component)) {}
    explicit UIComponentScrollMsg(DataArray *msg) : Message(msg) {}
    ORV_UI_MESSAGE_TYPE("component_scroll")
    Orv::Object *GetComponent() const { return mData->GetObj(2); }
};

// (text_entry component text): the player confirmed an entered text.
class UITextEntryCompleteMsg : public Message {
public:
    UITextEntryCompleteMsg(Orv::Object *component, const char *text)
        : Message(Type(), UIObjNode(component), DataNode(text)) {}
    explicit UITextEntryCompleteMsg(DataArray *msg) : Message(msg) {}
    ORV_UI_MESSAGE_TYPE("text_entry")
    Orv::Object *GetComponent() const { return mData->GetObj(2); }
    const char *GetText() const { return mData->Str(3); }
};
