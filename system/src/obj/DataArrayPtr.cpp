// Arrays built in code from a list of nodes.
#include "obj/Data.h"

// Builds script arrays from nodes written in code and holds them by reference count. The node
// constructors pass the addresses of their arguments to Fill, which copies the nodes into a new
// array and takes over the reference it was created with. Copying a handle shares the array and
// adds a reference, and the destructor drops one.
void DataArrayPtr::Fill(int size, const DataNode *const *nodes) {
    mData = new DataArray(size);
    for (int i = 0; i < size; i++) mData->Node(i) = *nodes[i];
}

DataArrayPtr::DataArrayPtr() : mData(new DataArray(0)) {}

DataArrayPtr::DataArrayPtr(DataArray *a) : mData(a) {
    if (mData) mData->AddRef();
}

DataArrayPtr::DataArrayPtr(const DataNode &n1) {
    const DataNode *nodes[] = {&n1};
    Fill(1, nodes);
}

DataArrayPtr::DataArrayPtr(const DataNode &n1, const DataNode &n2) {
    const DataNode *nodes[] = {&n1, &n2};
    Fill(2, nodes);
}

DataArrayPtr::DataArrayPtr(const DataNode &n1, const DataNode &n2, const DataNode &n3) {
    const DataNode *nodes[] = {&n1, &n2, &n3};
    Fill(3, nodes);
}

DataArrayPtr::DataArrayPtr(const DataNode &n1, const DataNode &n2, const DataNode &n3,
                           const DataNode &n4) {
    const DataNode *nodes[] = {&n1, &n2, &n3, &n4};
    Fill(4, nodes);
}

DataArrayPtr::DataArrayPtr(const DataNode &n1, const DataNode &n2, const DataNode &n3,
                           const DataNode &n4, const DataNode &n5) {
    const DataNode *nodes[] = {&n1, &n2, &n3, &n4, &n5};
    Fill(5, nodes);
}

DataArrayPtr::DataArrayPtr(const DataArrayPtr &p) : mData(p.mData) {
    if (mData) mData->AddRef();
}

DataArrayPtr &DataArrayPtr::operator=(const DataArrayPtr &p) {
    // The new reference is taken before the old one is dropped, so assigning a handle to itself
    // cannot free the array in between.
    if (p.mData) p.mData->AddRef();
    if (mData) mData->Release();
    mData = p.mData;
    return *this;
}

DataArrayPtr::~DataArrayPtr() {
    if (mData) mData->Release();
}
