#pragma once
// The receiving end of the main program's messages, made from the list of operations in
// ControlLink.h: the sound module and the tests' stand-in module derive from it.
#include "audio/ControlLink.h"
#include <cstring>

ORV_SHARED_BEGIN

// One handler per operation, On<name>, given the payload copied into the operation's record
// (or the bytes themselves, for CtlBytes).
class CtlIOPDispatcher {
public:
    virtual ~CtlIOPDispatcher() {}

    // Hands one message to its handler. An opcode the list does not hold goes to OnUnknown, a
    // payload shorter than its record to OnShort; neither reaches a handler. Bytes past the
    // record are not read.
    void Dispatch(int op, const unsigned char *data, int size);

protected:
#define ORV_CTL_HANDLER(name, code, Arg) virtual void On##name(const Arg &arg) = 0;
    ORV_CTL_IOP_OPS(ORV_CTL_HANDLER)
#undef ORV_CTL_HANDLER

    virtual void OnUnknown(int op) = 0;
    // `need` is the record's size.
    virtual void OnShort(int op, int size, int need) = 0;
};

namespace CtlDetail {

template <class T> bool Read(const unsigned char *data, int size, T &out) {
    if (size < (int)sizeof(T)) return false;
    memcpy((void *)&out, data, sizeof(T));
    return true;
}

inline bool Read(const unsigned char *, int, CtlNoPayload &) { return true; }

inline bool Read(const unsigned char *data, int size, CtlBytes &out) {
    out.mData = data;
    out.mSize = size;
    return true;
}

} // namespace CtlDetail

inline void CtlIOPDispatcher::Dispatch(int op, const unsigned char *data, int size) {
    switch (op) {
#define ORV_CTL_CASE(name, code, Arg)                   \
    case kOpIOP_##name: {                                \
        Arg arg = Arg();                                 \
        if (CtlDetail::Read(data, size, arg)) {          \
            On##name(arg);                               \
        } else {                                         \
            OnShort(op, size, CtlPayload<Arg>::kBytes);  \
        }                                                \
        return;                                          \
    }
        ORV_CTL_IOP_OPS(ORV_CTL_CASE)
#undef ORV_CTL_CASE
    default: OnUnknown(op);
    }
}

ORV_SHARED_END
