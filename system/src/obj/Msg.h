#pragma once
#include "obj/Data.h"

// A message as a script array: node 0 is left for the receiver, node 1 is the message symbol
// and the arguments follow.
class Message {
public:
    explicit Message(Symbol type);
    Message(Symbol type, const DataNode &arg1);
    Message(Symbol type, const DataNode &arg1, const DataNode &arg2);
    Message(Symbol type, const DataNode &arg1, const DataNode &arg2, const DataNode &arg3);
    Message(Symbol type, const DataNode &arg1, const DataNode &arg2, const DataNode &arg3,
            const DataNode &arg4);
    // Takes a reference on an array already laid out as a message.
    explicit Message(DataArray *data);
    Message(const Message &m);
    Message &operator=(const Message &m);
    virtual ~Message();

    operator DataArray *() const { return mData; }
    DataArray *operator->() const { return mData; }
    DataArray *Data() const { return mData; }
    Symbol Type() const { return mData->Sym(1); }
    void SetType(Symbol type) { mData->Node(1) = DataNode(type); }
    // Argument n counts from 0 at node 2.
    const DataNode &Arg(int n) const { return mData->Node(n + 2); }

protected:
    DataArray *mData;

private:
    void Build(Symbol type, int numArgs, const DataNode *const *args);
};
