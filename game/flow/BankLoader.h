#pragma once
#include "obj/Object.h"
#include "utl/Str.h"
#include <list>

// Loads a screen's sound banks one at a time into consecutive synth bank slots, so a panel can
// queue several while it loads and poll until they are in. Slots are used from 0 up and freed
// only by Reset. There is one: TheBankLoader, "bank_loader".
class BankLoader : public Orv::Object {
public:
    static void Init();
    BankLoader();
    virtual ~BankLoader();
    DataNode Handle(DataArray *msg, bool warn) override;

    // The bank file name, without its extension.
    void Queue(const char *name);
    // Starts the next bank once the one before is in; true when everything queued is. A bank
    // the synth cannot load is reported by it and counts as in.
    bool IsLoaded();
    // Unloads every bank this loader started; the queue stays.
    void Reset();
    int CurBank() const { return mCurBank; }
    int NumQueued() const { return (int)mQueue.size(); }

private:
    int mCurBank;
    std::list<String> mQueue;
};

extern BankLoader *TheBankLoader;
