// The end of every message chain: the object messages, then the type definition's handlers.
#include "obj/Object.h"
#include "obj/ObjectDir.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Str.h"
#include <algorithm>
#include <vector>

namespace Orv {

namespace {

// Callers recognise this result by its type, which sets it apart from a handler that returned
// integer 0.
const DataNode kUnhandled(kDataUnhandled, 0);

#ifdef ORV_DEBUG
void NotArrayOrSymbol(const DataNode &key, DataArray *msg) {
    String text;
    key.Print(text, true);
    DebugFail(MakeString("Data %s is not array or symbol (file %s, line %d)", text.c_str(),
                             msg->File(), msg->Line()));
}
#endif

}

// The key at node 2 is a symbol or a path array. A default at node 3 also silences the report of a
// missing property, and it is taken as the node stands, whereas the key is evaluated.
DataNode Object::OnGet(DataArray *msg) {
    // A copy: reading the property may evaluate other commands.
    DataNode key = msg->Evaluate(2);
    bool hasDefault = msg->Size() > 3;
    DataNode *value = nullptr;
    if (key.Type() == kDataSymbol) {
        value = Property(key.Sym(), !hasDefault);
    } else if (key.Type() == kDataArray) {
        value = Property(key.Array(), !hasDefault);
    } else {
#ifdef ORV_DEBUG
        NotArrayOrSymbol(key, msg);
#endif
        return DataNode(0);
    }
    // Returned as a copy, because the pointer may refer to the shared node that the next property
    // call overwrites.
    if (value) return *value;
    if (hasDefault) return msg->Node(3);
    return DataNode(0);
}

// Asks for the size, then reads each element through one path whose index node is rewritten: name
// 0, name 1 and so on. An element that is not found leaves its place in the result as the new
// array had it.
DataNode Object::OnGetArray(DataArray *msg) {
    Symbol name = msg->Sym(2);
    DataArrayPtr one{DataNode(name)};
    int size = PropertySize(one.Ptr());
    DataArray *result = new DataArray(size);
    DataArrayPtr path(DataNode(name), DataNode(0));
    for (int i = 0; i < size; i++) {
        path.Node(1) = DataNode(i);
        DataNode *value = Property(path.Ptr(), true);
        if (value) result->Node(i) = *value;
    }
    DataNode node(result, kDataArray);
    // The node holds the array by now, so the reference from its creation is given up. Releasing
    // it before the node is built would free the array.
    result->Release();
    return node;
}

DataNode Object::OnSet(DataArray *msg) {
#ifdef ORV_DEBUG
    if (msg->Size() % 2 != 0) {
        DebugFail(MakeString("Uneven number of properties (file %s, line %d)", msg->File(), msg->Line()));
        return DataNode(0);
    }
#endif
    // Pairs start at node 2, so a message of size 6 sets two properties. Outside the debug
    // configuration a size of 5 sets one and ignores the key left over.
    for (int i = 2; i + 1 < msg->Size(); i += 2) {
        // Each pair is evaluated just before it is set, so a later pair can read what an earlier
        // one stored.
        DataNode key = msg->Evaluate(i);
        DataNode value = msg->Evaluate(i + 1);
        if (key.Type() == kDataSymbol) {
            SetProperty(key.Sym(), value);
        } else if (key.Type() == kDataArray) {
            SetProperty(key.Array(), value);
        } else {
#ifdef ORV_DEBUG
            NotArrayOrSymbol(key, msg);
#endif
        }
    }
    return DataNode(0);
}

DataNode Object::OnIterateRefs(DataArray *msg) {
    DataNode *var = msg->Node(2).Var(msg);
    if (!var) return DataNode(0);
    // The loop borrows the script's variable; its old value is put back once all the commands have
    // run.
    DataNode saved = *var;
    // The commands may delete referrers, and one owner's registrations can sit side by side,
    // so walk a copy and visit only entries still registered (a registered reference is alive).
    std::vector<ObjRef *> refs(mRefs.begin(), mRefs.end());
    for (ObjRef *ref : refs) {
        if (std::find(mRefs.begin(), mRefs.end(), ref) == mRefs.end()) continue;
        *var = DataNode(ref->RefOwner());
        for (int i = 3; i < msg->Size(); i++) {
            DataArray *cmd = msg->Command(i);
            if (cmd) cmd->Execute();
        }
    }
    *var = saved;
    return DataNode(0);
}

DataNode Object::OnSetName(DataArray *msg) {
    ObjectDir *dir = mDir;
    // An explicit fourth node replaces the current directory. If its object is not an ObjectDir,
    // the cast yields null and SetName receives a null directory.
    if (msg->Size() >= 4) dir = dynamic_cast<ObjectDir *>(msg->GetObj(3));
    SetName(msg->Str(2), dir);
    return DataNode(0);
}

// Built-in names come before the type definition's handlers. The get, get_array, set and
// iterate_refs branches fall through when their result has the unhandled type, so a handler of the
// same name may still answer.
DataNode Object::Handle(DataArray *msg, bool warn) {
    static Symbol get("get"), get_array("get_array"), size("size"), set("set"), insert("insert"),
        remove("remove"), has("has"), prop_handle("prop_handle"), copy("copy"), replace("replace"),
        class_name("class_name"), name("name"), iterate_refs("iterate_refs"), dir("dir"),
        set_name("set_name"), set_type("set_type"), is_a("is_a"), get_type("get_type");
    Symbol m = msg->Sym(1);
    if (m == get) {
        DataNode r = OnGet(msg);
        if (r.Type() != kDataUnhandled) return r;
    }
    if (m == get_array) {
        DataNode r = OnGetArray(msg);
        if (r.Type() != kDataUnhandled) return r;
    }
    // Each path is held for the call: a path a command gave lives in the node that the next
    // command evaluated anywhere overwrites.
    if (m == size) {
        DataNode path = msg->Evaluate(2);
        return DataNode(PropertySize(path.Array(msg)));
    }
    if (m == set) {
        DataNode r = OnSet(msg);
        if (r.Type() != kDataUnhandled) return r;
    }
    if (m == insert) {
        DataNode path = msg->Evaluate(2);
        DataArray *p = path.Array(msg);
        DataNode value = msg->Evaluate(3);
        InsertProperty(p, value);
        return DataNode(0);
    }
    if (m == remove) {
        DataNode path = msg->Evaluate(2);
        RemoveProperty(path.Array(msg));
        return DataNode(0);
    }
    if (m == has) {
        DataNode path = msg->Evaluate(2);
        // A missing property is not reported here. The test is a real read, so a default written
        // as a command is executed by it.
        return DataNode(Property(path.Array(msg), false) ? 1 : 0);
    }
    if (m == prop_handle) {
        DataNode path = msg->Evaluate(2);
        // The whole message goes along, and the property's owner finds it as an array in the value
        // node.
        return HandleProperty(path.Array(msg), msg, true);
    }
    if (m == copy) {
        Object *from = msg->GetObj(2);
        int kind = msg->Int(3);
        // Any number other than the merge and instance kinds means a full copy, so a script cannot
        // pass Copy an undefined kind.
        CopyType type = kind == kCopyMerge ? kCopyMerge : kind == kCopyInstance ? kCopyInstance : kCopyFull;
        if (from) Copy(from, type);
        return DataNode(0);
    }
    if (m == replace) {
        Object *from = msg->GetObj(2);
        Object *to = msg->GetObj(3);
        Replace(from, to);
        return DataNode(0);
    }
    if (m == class_name) return DataNode(ClassName());
    if (m == name) return DataNode(mName);
    if (m == iterate_refs) {
        DataNode r = OnIterateRefs(msg);
        if (r.Type() != kDataUnhandled) return r;
    }
    if (m == dir) {
        Object *d = mDir;
        return DataNode(d);
    }
    if (m == set_name) return OnSetName(msg);
    if (m == set_type) {
        SetType(msg->Sym(2));
        return DataNode(0);
    }
    if (m == is_a) return DataNode(IsASubclass(ClassName(), msg->Sym(2)) ? 1 : 0);
    if (m == get_type) return DataNode(Type());

    if (mTypeDef) {
        DataArray *handler = mTypeDef->FindArray(m, false);
        if (handler) {
            // Node 0 of the handler is its name, so the script starts at node 1; the message's
            // arguments start at node 2. An unhandled result falls through to the notice below.
            DataNode r = handler->ExecuteScript(1, this, msg, 2);
            if (r.Type() != kDataUnhandled) return r;
        }
    }
#ifdef ORV_DEBUG
    if (warn) DebugNotify(MakeString("Unhandled msg: %s", m));
#endif
    // The caller may be an override such as ObjectDir::Handle, which passes warn as false and
    // gives its own notice on seeing this result.
    return kUnhandled;
}

} // namespace Orv
