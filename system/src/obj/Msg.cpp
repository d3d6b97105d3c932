// Messages built in code.
#include "obj/Msg.h"

// One argument gives 3 nodes, with the argument at node 2. No AddRef follows, because the
// destructor's Release answers for the reference the new array starts with.
void Message::Build(Symbol type, int numArgs, const DataNode *const *args) {
    mData = new DataArray(2 + numArgs);
    mData->Node(1) = DataNode(type);
    for (int i = 0; i < numArgs; i++) mData->Node(2 + i) = *args[i];
}

Message::Message(Symbol type) { Build(type, 0, nullptr); }

Message::Message(Symbol type, const DataNode &arg1) {
    const DataNode *args[] = {&arg1};
    Build(type, 1, args);
}

Message::Message(Symbol type, const DataNode &arg1, const DataNode &arg2) {
    const DataNode *args[] = {&arg1, &arg2};
    Build(type, 2, args);
}

Message::Message(Symbol type, const DataNode &arg1, const DataNode &arg2, const DataNode &arg3) {
    const DataNode *args[] = {&arg1, &arg2, &arg3};
    Build(type, 3, args);
}

Message::Message(Symbol type, const DataNode &arg1, const DataNode &arg2, const DataNode &arg3,
                 const DataNode &arg4) {
    const DataNode *args[] = {&arg1, &arg2, &arg3, &arg4};
    Build(type, 4, args);
}

Message::Message(DataArray *data) : mData(data) { mData->AddRef(); }

// The copy shares the array, so SetType on one message shows in the other.
Message::Message(const Message &m) : mData(m.mData) { mData->AddRef(); }

Message &Message::operator=(const Message &m) {
    // The new reference is taken before the old one is dropped, so self-assignment cannot free the
    // array in between.
    m.mData->AddRef();
    mData->Release();
    mData = m.mData;
    return *this;
}

Message::~Message() { mData->Release(); }
