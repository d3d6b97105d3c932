#pragma once

namespace Orv {
class Object;
}

// Something that refers to objects and registers itself with each of them, so a target that is
// replaced or deleted can tell every referrer.
class ObjRef {
public:
    virtual ~ObjRef() {}
    // The object on whose behalf the reference is held; null when it belongs to no object.
    virtual Orv::Object *RefOwner() = 0;
    // `from` is being replaced by `to` (deleted when `to` is null): stop referring to it and
    // release the registration with it.
    virtual void Replace(Orv::Object *from, Orv::Object *to) = 0;
};
