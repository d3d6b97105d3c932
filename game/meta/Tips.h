#pragma once
#include "game/play/Difficulty.h"
#include "obj/Object.h"
#include "utl/Str.h"

class DataArray;

// The loading screen's tip before a song: the song's own tips in the career, the encore's, a
// song's loading tip, else the mode's or the general tips allowed at player 0's difficulty.
// One, TheTips, the script object "tips".
class Tips : public Orv::Object {
    ORV_CLASSNAME(Tips)
public:
    Tips();
    virtual ~Tips();
    virtual DataNode Handle(DataArray *msg, bool warn) override;

    static void Init();
    static void Terminate();
    // The tip's text; empty when no list holds a tip for the difficulty.
    String RandomTip() const;
    // True without a "diff" array, else whether it lists the difficulty.
    bool IsTipAllowed(DataArray *tip, Difficulty diff) const;

private:
    // A random entry of the list that the difficulty allows (any entry without one); null when
    // none is.
    DataArray *PickTip(DataArray *list, const Difficulty *diff) const;

    DataArray *mTips;
};

extern Tips *TheTips;
