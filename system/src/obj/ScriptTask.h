#pragma once
#include "obj/ObjRef_p.h"
#include "obj/Task.h"
#include <list>

// Runs a script after a delay, once or every frame until the script answers 0. It carries its
// own values of the script variables it uses (swapped in while it runs), runs with the current
// object of its creation, and ends when an object its script names is deleted.
class ScriptTask : public Task {
public:
    struct Var {
        DataNode *var;
        DataNode value;
    };

    ScriptTask(DataArray *script, bool once, DataArray *preserve);
    virtual ~ScriptTask();
    virtual void Replace(Orv::Object *from, Orv::Object *to);
    virtual void Poll(float time);

    // Collects the variables and the objects that the array names.
    void UpdateVarsObjects(DataArray *d);
    // Exchanges each variable's value with the task's own.
    void SwapVars();

    const std::list<Var> &Vars() const { return mVars; }
    const std::list<Orv::Object *> &Objects() const { return mObjects; }
    Orv::Object *This() const { return mThis.Ptr(); }
    DataArray *Script() const { return mScript; }

protected:
    // A poll's run of the script: the task's values swapped in for it and back out at its end,
    // even when the script deleted the task (which then leaves its values to the scope).
    class PollScope {
    public:
        explicit PollScope(ScriptTask &task);
        ~PollScope();
        PollScope(const PollScope &) = delete;
        PollScope &operator=(const PollScope &) = delete;
        // The task was deleted while its script ran: nothing of it may be touched.
        bool Deleted() const { return mDeleted; }

    private:
        friend class ScriptTask;
        ScriptTask &mTask;
        PollScope *mOuter;
        bool mDeleted;
        std::list<Var> mVars;
    };

    static void SwapVars(std::list<Var> &vars);

    // Gives up every hold on `from` without ending the task.
    void Drop(Orv::Object *from);
    // Holds `to` wherever `from` was held.
    void Repoint(Orv::Object *from, Orv::Object *to);
    bool Holds(Orv::Object *obj) const;

    std::list<Var> mVars;
    std::list<Orv::Object *> mObjects;
    ObjOwnerPtr<Orv::Object> mThis;
    DataArray *mScript;
    bool mOnce;
    // A poll of this task is running: it cannot delete itself until the poll returns.
    bool mPolling;
    // An object it depends on went during its poll: it ends once the poll returns.
    bool mEnd;
    // The poll running now, told when the task is deleted by its own script.
    PollScope *mPoll;
};

// The script functions script_task and thread_task.
DataNode DataScriptTask(DataArray *a);
DataNode DataThreadTask(DataArray *a);
