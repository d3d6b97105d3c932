#pragma once
#include "obj/Msg.h"

// (key code shift ctrl alt): a key press; the code is the character code of character keys.
class KeyboardKeyMsg : public Message {
public:
    KeyboardKeyMsg(int key, bool shift = false, bool ctrl = false, bool alt = false)
        : Message(Type(), DataNode(key), DataNode(shift ? 1 : 0), DataNode(ctrl ? 1 : 0), DataNode(alt ? 1 : 0)) {}
    explicit KeyboardKeyMsg(DataArray *msg) : Message(msg) {}
    static Symbol Type() {
        static Symbol sType("key");
        return sType;
    }
    int GetKey() const { return mData->Int(2); }
    // A message built with only its key reads as no modifier.
    bool Shift() const { return Flag(3); }
    bool Ctrl() const { return Flag(4); }
    bool Alt() const { return Flag(5); }

private:
    bool Flag(int i) const { return mData->Size() > i && mData->Int(i) != 0; }
};
