#pragma once
#include "obj/Msg.h"

// The pad messages: each a script array whose node 1 is the message symbol.

// (button_down button player): a pad button went down.
class ButtonDownMsg : public Message {
public:
    ButtonDownMsg(int button, int player) : Message(Type(), DataNode(button), DataNode(player)) {}
    explicit ButtonDownMsg(DataArray *msg) : Message(msg) {}
    static Symbol Type() {
        static Symbol sType("button_down");
        return sType;
    }
    int GetButton() const { return mData->Int(2); }
    int GetPlayer() const { return mData->Int(3); }
};

// (button_up button player): a pad button went up.
class ButtonUpMsg : public Message {
public:
    ButtonUpMsg(int button, int player) : Message(Type(), DataNode(button), DataNode(player)) {}
    explicit ButtonUpMsg(DataArray *msg) : Message(msg) {}
    static Symbol Type() {
        static Symbol sType("button_up");
        return sType;
    }
    int GetButton() const { return mData->Int(2); }
    int GetPlayer() const { return mData->Int(3); }
};

// (joypad_connect player connected kind): a pad was plugged in (kind 2 or 3) or pulled (kind 0).
class JoypadConnectionMsg : public Message {
public:
    JoypadConnectionMsg(int player, bool connected, int padType)
        : Message(Type(), DataNode(player), DataNode(connected ? 1 : 0), DataNode(padType)) {}
    explicit JoypadConnectionMsg(DataArray *msg) : Message(msg) {}
    static Symbol Type() {
        static Symbol sType("joypad_connect");
        return sType;
    }
    int GetPlayer() const { return mData->Int(2); }
    bool Connected() const { return mData->Int(3) != 0; }
    int PadType() const { return mData->Int(4); }
};
