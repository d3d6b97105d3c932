/*
 * Keeps a linked list of pointers in step with the life of the objects they point at. insert and
 * Set register the list with a target, erase and Set release it, and the other editing methods go
 * through these, so an object listed twice is registered twice. A target being replaced or deleted
 * calls Replace, which by mode passes the matter to the owner, retargets the matching entries,
 * nulls them or erases them.
 */
#pragma once
#include "obj/ObjRef_p.h"
#include "obj/Object.h"
#include "utl/Fail.h"
#include "utl/MakeString.h"
#include "utl/Mem.h"

// An ordered list of object handles with one owner for the whole list. The list, not each
// entry, is the reference its targets see: every non-null entry is one registration.
template <class T> class ObjPtrList : public ObjRef {
public:
    enum Mode {
        // No null entries; a deleted target's entries go.
        kRemoveDeleted = 0,
        // A deleted target's entries become null.
        kNullDeleted = 1,
        // The owner's Replace settles every entry.
        kOwnerReplaces = 2,
    };

    struct Node {
        T *obj;
        // obj as an object, converted while it is whole: a target being destroyed can no longer
        // be converted to its virtual base.
        Orv::Object *base;
        // Null in the last node, so forward walks end there although the prev links form a ring.
        Node *next;
        // The first node's points at the last node.
        Node *prev;
    };

    // A bare node pointer, null for end(). It can't step back from end(), and it dangles once its
    // node is erased.
    class iterator {
    public:
        iterator(Node *n = nullptr) : mNode(n) {}
        T *operator*() const { return mNode->obj; }
        iterator &operator++() {
            mNode = mNode->next;
            return *this;
        }
        iterator operator++(int) {
            iterator old = *this;
            mNode = mNode->next;
            return old;
        }
        bool operator==(const iterator &i) const { return mNode == i.mNode; }
        bool operator!=(const iterator &i) const { return mNode != i.mNode; }
        Node *GetNode() const { return mNode; }

    private:
        Node *mNode;
    };

    ObjPtrList(Orv::Object *owner, Mode mode = kRemoveDeleted)
        : mSize(0), mNodes(nullptr), mOwner(owner), mMode(mode) {
        // In this mode Replace does nothing but call the owner, so without one the entries would
        // never be settled.
        if (mode == kOwnerReplaces) ORV_ASSERT(owner);
    }
    // Releases the registrations, so no target is left with a pointer to a dead list.
    virtual ~ObjPtrList() { clear(); }

    // Reuses nodes: going from 5 entries to 3 erases two, then overwrites the rest; going from 3
    // to 5 overwrites three and appends two. Owner and mode stay this list's own.
    ObjPtrList &operator=(const ObjPtrList &src) {
        if (&src == this) return *this;
        while (mSize > src.mSize) erase(begin());
        iterator it = begin();
        iterator from = src.begin();
        for (; it != end(); ++it, ++from) Set(it, *from);
        for (; from != src.end(); ++from) push_back(*from);
        return *this;
    }

    virtual Orv::Object *RefOwner() { return mOwner; }
    virtual void Replace(Orv::Object *from, Orv::Object *to) {
        if (mMode == kOwnerReplaces) {
            if (mOwner) mOwner->Replace(from, to);
            return;
        }
        for (Node *n = mNodes; n;) {
            // Read first, because erase frees the node.
            Node *next = n->next;
            // Compares the stored base, since converting obj is not possible while its target is
            // being destroyed.
            if (n->obj && n->base == from) {
                if (mMode == kNullDeleted || to) {
                    // The old target is released through base before base is overwritten. An entry
                    // keeps its place in the list when it is retargeted or nulled.
                    n->base->Release(this);
                    n->obj = to ? Orv::RefCast<T>(to) : nullptr;
                    n->base = n->obj;
                    if (n->base) n->base->AddRef(this);
                } else {
                    erase(iterator(n));
                }
            }
            n = next;
        }
    }

    Orv::Object *Owner() const { return mOwner; }
    Mode GetMode() const { return mMode; }
    int size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    iterator begin() const { return iterator(mNodes); }
    iterator end() const { return iterator(nullptr); }
    T *front() const {
        ORV_ASSERT(mNodes);
        return mNodes ? mNodes->obj : nullptr;
    }
    T *back() const {
        ORV_ASSERT(mNodes);
        return mNodes ? mNodes->prev->obj : nullptr;
    }

    void push_back(T *obj) { insert(end(), obj); }

    // Inserts before pos; end() has a null node and so appends. The new node is registered with
    // its target before it is linked in.
    iterator insert(iterator pos, T *obj) {
        Node *at = pos.GetNode();
        Node *n = NewNode(obj, at);
        if (!mNodes || at == mNodes) {
            // The new first node.
            n->prev = mNodes ? mNodes->prev : n;
            if (mNodes) mNodes->prev = n;
            mNodes = n;
        } else if (at) {
            n->prev = at->prev;
            at->prev->next = n;
            at->prev = n;
        } else {
            // Appending needs no walk, as the last node is reached through the first.
            Node *last = mNodes->prev;
            n->prev = last;
            last->next = n;
            mNodes->prev = n;
        }
        mSize++;
        return iterator(n);
    }

    // Stores obj at pos; the old target is released and the new one registered, also when
    // they are the same object.
    void Set(iterator pos, T *obj) {
        Node *n = pos.GetNode();
        if (!n) return;
        CheckNull(obj);
        if (n->base) n->base->Release(this);
        n->obj = obj;
        n->base = obj;
        if (n->base) n->base->AddRef(this);
    }

    // Returns the entry after the erased one, or end(). Other iterators stay valid.
    iterator erase(iterator pos) {
        Node *n = pos.GetNode();
        ORV_ASSERT(n && mNodes);
        if (!n || !mNodes) return end();
        if (n->base) n->base->Release(this);
        Node *next = n->next;
        if (n == mNodes) {
            // The link to the last node moves to the new first node: erasing A from A, B, C leaves
            // B's prev at C. With only A and B, B ends up pointing at itself.
            if (next) next->prev = n->prev;
            mNodes = next;
        } else if (n == mNodes->prev) {
            // Reached only with two or more nodes, since a lone node is also the first.
            mNodes->prev = n->prev;
            n->prev->next = nullptr;
        } else {
            n->prev->next = next;
            next->prev = n->prev;
        }
        mSize--;
        PoolFree(sizeof(Node), n);
        return iterator(next);
    }

    // Returns the first match; a null argument finds the first null entry.
    iterator find(const Orv::Object *obj) const {
        for (Node *n = mNodes; n; n = n->next) {
            if (n->obj && n->base == obj) return iterator(n);
            if (!n->obj && !obj) return iterator(n);
        }
        return end();
    }

    // Erases every entry equal to obj, not just the first, and a null obj removes the null
    // entries.
    void remove(T *obj) {
        for (Node *n = mNodes; n;) {
            Node *next = n->next;
            if (n->obj == obj) erase(iterator(n));
            n = next;
        }
    }

    void clear() {
        while (mSize > 0) {
            ORV_ASSERT(mNodes);
            if (!mNodes) {
                mSize = 0;
                break;
            }
            erase(begin());
        }
    }

private:
    ObjPtrList(const ObjPtrList &) = delete;

    // Null entries are refused only in the mode that promises none.
    void CheckNull(T *obj) const {
        if (mMode == kRemoveDeleted) ORV_ASSERT(obj);
    }

    Node *NewNode(T *obj, Node *next) {
        CheckNull(obj);
        // Raw pool memory with no constructor run, so all four fields are set by hand. prev stays
        // null until insert links the node, and erase returns the same size to the pool.
        Node *n = (Node *)PoolAlloc(sizeof(Node), sizeof(Node), "ObjList_node");
        n->obj = obj;
        n->base = obj;
        n->next = next;
        n->prev = nullptr;
        if (n->base) n->base->AddRef(this);
        return n;
    }

    int mSize;
    Node *mNodes;
    Orv::Object *mOwner;
    Mode mMode;
};
