#pragma once
#include "obj/Object.h"
#include "utl/Str.h"
#include <set>

class DataArray;
class RndOverlay;

// Tunes numbers and flags of a script array while the game runs, from script messages bound
// to pads or keys: edit opens an array (title entry entry ...), each entry (name value option
// ...) with the options (type bool), (range low high), (step s) and (desc text); scroll moves
// between the entries, inc changes the current one in place, step scales its step, print lists
// what changed. The current entry shows in the "paramedit" overlay; a callback runs after each
// change. One, named "paramedit", lives in the main directory.
class ParamEdit : public Orv::Object {
public:
    enum Kind { kBool = 0, kInt = 1, kFloat = 2, kNotEditable = 3 };
    struct Param {
        DataArray *array;
        int index;
        bool operator<(const Param &p) const { return array != p.array ? array < p.array : index < p.index; }
    };
    // The longest line the overlay is given.
    static const int kLineSize = 256;

    ParamEdit();
    virtual ~ParamEdit();
    DataNode Handle(DataArray *msg, bool warn) override;

    Kind IdxType(int i) const;
    void SetItem(int i);
    void ShowTxt();

    const char *Title() const { return mTitle.c_str(); }
    DataArray *Params() const { return mParams; }
    int Item() const { return mItem; }
    float Step() const { return mStep; }
    const std::set<Param> &Changed() const { return mChanged; }

private:
    void Edit(DataArray *msg);
    void Scroll(int delta);
    // Whether the entry could be changed; its value node is rewritten then.
    bool Increment(const DataNode &delta);
    void StepBy(float factor);
    void Print();
    void ClearChanged();

    String mTitle;
    DataArray *mParams;
    DataArray *mCallback;
    int mItem;
    RndOverlay *mOverlay;
    float mStep;
    std::set<Param> mChanged;
};
