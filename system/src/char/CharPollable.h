#pragma once
#include "render/Poll.h"
#include <list>

class Character;

// A per-frame component of a character. It names what it reads and what it writes, so that the
// character can poll every writer before its readers (Character::SortPollables).
class CharPollable : public RndPollable {
public:
    CharPollable() : mParent(nullptr) {}
    virtual ~CharPollable() {}

    virtual void SetParent(Character *parent) { mParent = parent; }
    // Appends to changedBy every object read when polling, to change every object written.
    // Null entries are allowed.
    virtual void PollDeps(std::list<Orv::Object *> &changedBy, std::list<Orv::Object *> &change) = 0;

    Character *Parent() const { return mParent; }

protected:
    // Not cleared when the pollable leaves its character: nothing reads it then.
    Character *mParent;
};

// One sort's dependency graph: for every object written by some pollable (and every pollable),
// who changes it.
class SortPollablesPr {
public:
    struct DepEl {
        explicit DepEl(Orv::Object *o) : obj(o), searchID(0) {}
        Orv::Object *obj;
        std::list<Orv::Object *> changedBy;
        int searchID;
    };

    DepEl *Find(Orv::Object *obj);
    DepEl &Add(Orv::Object *obj);
    void Changes(Orv::Object *changer, Orv::Object *changed);
    // Whether obj changes when the target does, through changers or transform parents.
    bool ChangedByRecurse(Orv::Object *obj);

    std::list<DepEl> mDeps;
    Orv::Object *mTarget = nullptr;

    // Never reset: a search marks what it visited with a fresh id.
    static int sSearchID;
};
