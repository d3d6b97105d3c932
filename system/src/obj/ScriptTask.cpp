/*
 * Builds and runs tasks that execute a script array with their own copies of its variables. The
 * constructor walks the script, or the preserve list when there is one, and gathers variables into
 * mVars and named objects into mObjects. Each Poll opens a PollScope that swaps those values into
 * the real variables and swaps them out again afterwards. Replace reacts when a held object is
 * exchanged or deleted, and puts off the task's end while its script is running. DataScriptTask
 * and DataThreadTask read the script's keys and pass the new task to StartTask.
 */
#include "obj/ScriptTask.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "obj/ThreadTask.h"
#include "utl/Fail.h"
#include "utl/Str.h"
#include <algorithm>

ScriptTask::PollScope::PollScope(ScriptTask &task) : mTask(task), mOuter(task.mPoll), mDeleted(false) {
    mTask.mPolling = true;
    mTask.mPoll = this;
    mTask.SwapVars();
}

// When the task is gone, mTask dangles, so only the scope's own members may be used; the
// destructor of the task has moved the swapped values into mVars here.
ScriptTask::PollScope::~PollScope() {
    if (mDeleted) {
        SwapVars(mVars);
        return;
    }
    mTask.SwapVars();
    mTask.mPolling = false;
    mTask.mPoll = mOuter;
}

ScriptTask::ScriptTask(DataArray *script, bool once, DataArray *preserve)
    : mThis(this, DataThis()), mScript(script), mOnce(once), mPolling(false), mEnd(false), mPoll(nullptr) {
    ORV_ASSERT(mScript);
    if (mScript) mScript->AddRef();
    static Symbol taskName("task");
    DataNode *taskVar = DataVariable(taskName);
    DataNode old = *taskVar;
    *taskVar = DataNode(static_cast<Orv::Object *>(this));
    // Entered before the walk so that UpdateVarsObjects finds the variable known and does not add
    // it a second time. Whenever the script runs, `task` therefore names this object, while the
    // creator's value returns at the end of the constructor.
    mVars.push_back(Var{taskVar, DataNode(static_cast<Orv::Object *>(this))});
    DataArray *from = preserve ? preserve : script;
    if (from) UpdateVarsObjects(from);
    *taskVar = old;
}

ScriptTask::~ScriptTask() {
    if (mPoll) {
        // Its own script deleted it: the poll puts its values back when the script returns.
        mPoll->mDeleted = true;
        // The swap leaves the task's list empty and keeps the outside values alive in the scope,
        // which outlives the task.
        mPoll->mVars.swap(mVars);
    }
    for (Orv::Object *obj : mObjects) obj->Release(this);
    mObjects.clear();
    if (mScript) mScript->Release();
}

bool ScriptTask::Holds(Orv::Object *obj) const {
    return obj && (obj == mThis.Ptr() || std::find(mObjects.begin(), mObjects.end(), obj) != mObjects.end());
}

// Recurses through nested arrays and commands into the same two lists, so a name used at several
// depths is still entered once.
void ScriptTask::UpdateVarsObjects(DataArray *d) {
    ORV_ASSERT(d);
    if (!d) return;
    for (int i = 0; i < d->Size(); i++) {
        const DataNode &n = d->Node(i);
        Orv::Object *obj = nullptr;
        switch (n.Type()) {
        case kDataObject:
            obj = n.GetObj(d);
            break;
        case kDataSymbol:
        case kDataString: {
            // A symbol or string counts as an object only if the lookup finds one by that name,
            // starting from the current object's directory or, without one, the main directory.
            ObjectDir *dir = mThis.Ptr() ? mThis->DataDir() : ObjectDir::sMainDir;
            if (dir) obj = dir->FindObject(n.Str(d), true);
            break;
        }
        case kDataVar: {
            // An element variable is an array's element, not a variable of the task's own.
            if (n.IsElemVar()) break;
            DataNode *var = n.Var(d);
            bool known = false;
            for (const Var &v : mVars) known = known || v.var == var;
            // Copies the value as it is now, so later changes outside do not reach the script.
            if (!known) mVars.push_back(Var{var, *var});
            break;
        }
        case kDataArray:
            UpdateVarsObjects(n.Array(d));
            break;
        case kDataCommand:
            UpdateVarsObjects(n.Command(d));
            break;
        default:
            break;
        }
        // Each object is listed once and holds one reference, which the destructor's single
        // Release per entry relies on. The current object is left out because mThis tracks it.
        if (obj && obj != mThis.Ptr() && obj != this &&
            std::find(mObjects.begin(), mObjects.end(), obj) == mObjects.end()) {
            mObjects.push_back(obj);
            obj->AddRef(this);
        }
    }
}

void ScriptTask::SwapVars() { SwapVars(mVars); }

// Running it twice restores the outside. With 3 stored and 7 outside, the script sees 3; if it
// sets 4, the second swap puts 7 back and keeps 4 for the next poll.
void ScriptTask::SwapVars(std::list<Var> &vars) {
    for (Var &v : vars) std::swap(*v.var, v.value);
}

void ScriptTask::Drop(Orv::Object *from) {
    if (from == mThis.Ptr()) mThis = nullptr;
    auto it = std::find(mObjects.begin(), mObjects.end(), from);
    if (it != mObjects.end()) {
        mObjects.erase(it);
        from->Release(this);
    }
}

void ScriptTask::Repoint(Orv::Object *from, Orv::Object *to) {
    if (from == mThis.Ptr()) {
        mThis = to;
        // The new current object is not also held as a named one.
        auto named = std::find(mObjects.begin(), mObjects.end(), to);
        if (named != mObjects.end()) {
            mObjects.erase(named);
            to->Release(this);
        }
    }
    // The entry is overwritten in place only if `to` is new to the task; otherwise it is erased,
    // so no object is held twice and the task never holds itself.
    auto it = std::find(mObjects.begin(), mObjects.end(), from);
    if (it == mObjects.end()) return;
    from->Release(this);
    if (to == mThis.Ptr() || to == this || std::find(mObjects.begin(), mObjects.end(), to) != mObjects.end()) {
        mObjects.erase(it);
    } else {
        *it = to;
        to->AddRef(this);
    }
}

// A null `to` means that `from` is being deleted. Outside a poll this deletes the task, so a
// caller must not use it afterwards.
void ScriptTask::Replace(Orv::Object *from, Orv::Object *to) {
    if (!Holds(from)) return;
    if (to) {
        Repoint(from, to);
        return;
    }
    if (mPolling) {
        // Its own script deleted it: the task ends when the script returns.
        Drop(from);
        mEnd = true;
        return;
    }
    delete this;
}

void ScriptTask::Poll(float time) {
    ORV_ASSERT(mScript);
    if (!mScript) return;
    static DataArray *sArgs = new DataArray(1);
    DataNode answer;
    {
        PollScope run(*this);
        sArgs->Node(0) = DataNode(time);
        // The call stack holds the script while it runs, even when the task goes with it.
        answer = mScript->ExecuteScript(1, mThis.Ptr(), sArgs, 0);
        // Must come before any member is read, since the task may no longer exist.
        if (run.Deleted()) return;
    }
    // The scope has closed, so the outside values are back before the task goes. The answer is
    // read as a number only for a repeating task that has not been told to end.
    if (mEnd || mOnce || answer.Int() == 0) delete this;
}

namespace {

// The keys both functions share; the task is named and started here.
DataNode StartTask(DataArray *a, ScriptTask *task) {
    static Symbol delayKey("delay"), unitsKey("units"), nameKey("name");
    float delay = 0.0f;
    // Without a units key the delay counts in beats: a delay of 2 is two beats.
    int units = Task::kTaskBeats;
    const char *name = nullptr;
    a->FindData(delayKey, delay, false);
    a->FindData(unitsKey, units, false);
    a->FindData(nameKey, name, false);
    if (name) {
        ORV_ASSERT(DataThis());
        Orv::Object *here = DataThis();
        ObjectDir *dir = here ? here->DataDir() : ObjectDir::sMainDir;
        task->SetName(name, dir);
    }
    // The units are cast unchecked; TaskMgr::AddTask does the range check.
    task->Start(delay, (Task::Units)units);
    return DataNode(static_cast<Orv::Object *>(task));
}

}

DataNode DataScriptTask(DataArray *a) {
    static Symbol scriptKey("script"), onceKey("once"), preserveKey("preserve");
    DataArray *script = a->FindArray(scriptKey, true);
    if (!script) return DataNode();
    // A script runs a single time unless it sets `once` to 0.
    bool once = true;
    a->FindData(onceKey, once, false);
    DataArray *preserve = a->FindArray(preserveKey, false);
    return StartTask(a, new ScriptTask(script, once, preserve));
}

DataNode DataThreadTask(DataArray *a) {
    static Symbol scriptKey("script"), preserveKey("preserve");
    DataArray *script = a->FindArray(scriptKey, true);
    if (!script) return DataNode();
    DataArray *preserve = a->FindArray(preserveKey, false);
    return StartTask(a, new ThreadTask(script, preserve));
}
