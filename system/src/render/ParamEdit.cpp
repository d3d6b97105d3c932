/*
 * Edits numbers and booleans inside a data array in place, driven by the messages Handle receives.
 * An edit message opens an array, scroll picks an entry, inc changes its value and step scales the
 * amount; print writes out the entries changed since the last print and forgets them. IdxType
 * decides which entries can be edited, and scrolling, changing and showing all ask it first. The
 * object holds a reference on the open array, on the callback and one for each entry in mChanged.
 */
#include "render/ParamEdit.h"
#include "obj/Data.h"
#include "os/Debug.h"
#include "render/Overlay.h"
#include "render/Utl.h"
#include "utl/MakeString.h"
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

namespace {

const Symbol &SymType() {
    static Symbol s("type");
    return s;
}
const Symbol &SymRange() {
    static Symbol s("range");
    return s;
}
const Symbol &SymStep() {
    static Symbol s("step");
    return s;
}
const Symbol &SymDesc() {
    static Symbol s("desc");
    return s;
}

// Appends to a fixed buffer; what does not fit is cut.
class LineBuf {
public:
    LineBuf() : mLen(0) { mBuf[0] = 0; }
    void Add(const char *fmt, ...) {
        if (mLen >= (int)sizeof(mBuf) - 1) return;
        va_list ap;
        va_start(ap, fmt);
        int n = vsnprintf(mBuf + mLen, sizeof(mBuf) - mLen, fmt, ap);
        va_end(ap);
        if (n < 0) return;
        // vsnprintf returns the length the whole text needed, even when it was cut, so the sum can
        // pass the buffer and is held to the index of the closing zero. Later calls then return at
        // the top.
        mLen += n;
        if (mLen > (int)sizeof(mBuf) - 1) mLen = sizeof(mBuf) - 1;
    }
    const char *Str() const { return mBuf; }

private:
    char mBuf[ParamEdit::kLineSize];
    int mLen;
};

// A null entry gives null, so ShowTxt can ask for a description even when the current item is not
// an array.
DataArray *Option(DataArray *entry, const Symbol &name) { return entry ? entry->FindArray(name, false) : nullptr; }

} // namespace

ParamEdit::ParamEdit()
    : mParams(nullptr), mCallback(nullptr), mItem(1), mOverlay(RndOverlay::Find(Symbol("paramedit"), true)),
      mStep(1.0f) {}

ParamEdit::~ParamEdit() {
    ClearChanged();
    if (mParams) mParams->Release();
    if (mCallback) mCallback->Release();
}

// Gives back the reference that Handle took for each entry when it was first inserted.
void ParamEdit::ClearChanged() {
    for (const Param &p : mChanged) p.array->Release();
    mChanged.clear();
}

// Index 0 is refused because it holds the title. A type option outweighs the value itself: an
// integer marked as bool is kBool, and any other type makes the entry not editable. Without the
// option the stored value must be an integer or a float.
ParamEdit::Kind ParamEdit::IdxType(int i) const {
    if (!mParams || i < 1 || i >= mParams->Size() || mParams->Type(i) != kDataArray) return kNotEditable;
    DataArray *entry = mParams->Array(i);
    if (DataArray *type = Option(entry, SymType())) {
        static Symbol sBool("bool");
        return type->Size() > 1 && type->Type(1) == kDataSymbol && type->Sym(1) == sBool ? kBool : kNotEditable;
    }
    if (entry->Size() < 2) return kNotEditable;
    DataType t = entry->Type(1);
    return t == kDataInt ? kInt : t == kDataFloat ? kFloat : kNotEditable;
}

// The step does not carry over between entries: it goes back to 1 unless the new entry has a step
// option of its own.
void ParamEdit::SetItem(int i) {
    mItem = i;
    mStep = 1.0f;
    if (mParams && i >= 1 && i < mParams->Size() && mParams->Type(i) == kDataArray) {
        DataArray *step = Option(mParams->Array(i), SymStep());
        if (step && step->Size() > 1) mStep = step->Float(1);
    }
    ShowTxt();
}

void ParamEdit::ShowTxt() {
    if (!mParams || !mOverlay) return;
    LineBuf line;
    line.Add("%s ", mTitle.c_str());
    DataArray *entry = mItem >= 1 && mItem < mParams->Size() && mParams->Type(mItem) == kDataArray
                           ? mParams->Array(mItem)
                           : nullptr;
    String name;
    if (entry && entry->Size() > 0) {
        if (entry->Type(0) == kDataSymbol) name = entry->Sym(0).Str();
        else if (entry->Type(0) == kDataString) name = entry->Str(0);
    }
    line.Add("%s:", name.c_str());
    // entry is not null in the first three cases, because IdxType returns an editable kind only
    // for an item that is an array.
    switch (IdxType(mItem)) {
    case kBool: line.Add("%s", entry->Int(1) != 0 ? "true" : "false"); break;
    case kInt: line.Add("%d   (step %g)", entry->Int(1), mStep); break;
    case kFloat: line.Add("%.3f   (step %g)", entry->Float(1), mStep); break;
    default: line.Add(" not a number"); break;
    }
    if (DataArray *desc = Option(entry, SymDesc())) {
        if (desc->Size() > 1 && (desc->Type(1) == kDataString || desc->Type(1) == kDataSymbol))
            line.Add("    %s", desc->Type(1) == kDataString ? desc->Str(1) : desc->Sym(1).Str());
    }
    *mOverlay << line.Str() << "\n";
}

DataNode ParamEdit::Handle(DataArray *msg, bool warn) {
    static Symbol edit("edit"), scroll("scroll"), inc("inc"), step("step"), print("print");
    Symbol m = msg->Sym(1);
    if (m == edit) {
        Edit(msg);
        return DataNode(0);
    }
    if (m == scroll) {
        if (mParams) Scroll(msg->Int(2));
        return DataNode(0);
    }
    if (m == inc) {
        if (mParams && Increment(msg->Node(2))) {
            DataArray *params = mParams;
            Param p{params, mItem};
            // insert reports true only the first time an entry changes, so repeated changes take
            // one reference, matching the single Release in ClearChanged.
            if (mChanged.insert(p).second) params->AddRef();
            // Runs once the new value is stored, so the callback can read it. ShowTxt comes after
            // and checks mParams again, which covers a callback that closes the editor.
            if (mCallback) mCallback->Execute();
            ShowTxt();
        }
        return DataNode(0);
    }
    if (m == step) {
        if (mParams) StepBy(msg->Float(2));
        return DataNode(0);
    }
    if (m == print) {
        Print();
        return DataNode(0);
    }
    return UnhandledMsg(msg, warn);
}

// Opens the array, or closes the editor when the array is the one already open. The callback is
// replaced in both cases, and a message without one clears it.
void ParamEdit::Edit(DataArray *msg) {
    DataArray *array = msg->Array(2);
    DataArray *callback = nullptr;
    if (msg->Size() >= 4) {
        DataType t = msg->Type(3);
        if (t == kDataCommand) callback = msg->Command(3);
        else if (t == kDataArray) callback = msg->Array(3);
    }
    // Referenced before the old one is released: if the same callback is passed again, releasing
    // first could free it.
    if (callback) callback->AddRef();
    if (mCallback) mCallback->Release();
    mCallback = callback;
    if (array != mParams) {
        if (mOverlay) mOverlay->SetShowing(true);
        array->AddRef();
        if (mParams) mParams->Release();
        mParams = array;
        mTitle = array->Size() > 0 ? (array->Type(0) == kDataSymbol ? array->Sym(0).Str() : array->Type(0) == kDataString ? array->Str(0) : "") : "";
        SetItem(1);
    } else {
        if (mOverlay) mOverlay->SetShowing(false);
        mTitle = "Closed";
        mParams->Release();
        mParams = nullptr;
    }
}

void ParamEdit::Scroll(int delta) {
    int size = mParams->Size();
    if (size < 2 || delta == 0) return;
    // Wraps reset to the first or the last entry, so the walk comes round within `size` steps;
    // with nothing else to rest on it stays where it is.
    int64_t i = mItem;
    // With size 4, going 1 on from item 3 reaches 4 and wraps to 1, and going 1 back from item 1
    // reaches 0 and wraps to 3. A larger delta wraps the same way without keeping the remainder: 5
    // on from item 2 also lands on 1. The 64-bit index keeps a huge delta from overflowing.
    for (int steps = 0; steps < size; steps++) {
        i += delta;
        if (i <= 0) i = size - 1;
        else if (i >= size) i = 1;
        if (i != mItem && IdxType((int)i) != kNotEditable) {
            SetItem((int)i);
            return;
        }
    }
}

// Returns false only for an entry that cannot be edited. A value already held at its limit still
// counts as changed, so Handle records it and runs the callback.
bool ParamEdit::Increment(const DataNode &delta) {
    Kind kind = IdxType(mItem);
    if (kind == kNotEditable) return false;
    DataArray *entry = mParams->Array(mItem);
    DataArray *range = Option(entry, SymRange());
    bool ranged = range && range->Size() > 2;
    float d = delta.Float();
    if (kind == kInt) {
        double stepped = (double)mStep * d;
        // Truncated towards zero, and held to what an integer holds.
        stepped = stepped > 2147483647.0 ? 2147483647.0 : stepped < -2147483648.0 ? -2147483648.0 : stepped;
        // Added in 64 bits so the sum cannot overflow before the limits apply: 2147483647 plus 1
        // is held as 2147483648 and then cut back to 2147483647.
        int64_t v = (int64_t)entry->Int(1) + (int64_t)stepped;
        if (ranged) {
            int64_t lo = range->Int(1), hi = range->Int(2);
            // The lower bound is applied last, so it wins if the two are reversed: a range of 10
            // to 5 always gives 10.
            if (v > hi) v = hi;
            if (v < lo) v = lo;
        }
        if (v > INT32_MAX) v = INT32_MAX;
        if (v < INT32_MIN) v = INT32_MIN;
        entry->Node(1) = DataNode((int)v);
    } else if (kind == kBool) {
        // A boolean flips whatever the size or sign of delta.
        entry->Node(1) = DataNode(entry->Int(1) == 0 ? 1 : 0);
    } else {
        float v = entry->Float(1) + mStep * d;
        if (ranged) {
            float lo = range->Float(1), hi = range->Float(2);
            if (v > hi) v = hi;
            if (v < lo) v = lo;
        }
        entry->Node(1) = DataNode(v);
    }
    return true;
}

void ParamEdit::StepBy(float factor) {
    mStep *= factor;
    // Scaling down and up again leaves rounding errors, so a step that comes back very near 1 is
    // made exactly 1.
    if (std::fabs(mStep - 1.0f) < 1e-6f) mStep = 1.0f;
    Kind kind = IdxType(mItem);
    float lo = kind == kInt ? 1.0f : kind == kFloat ? 0.001f : 0.0f;
    if (kind == kInt || kind == kFloat) {
        // The negated test also catches NaN. A step of 1 scaled by 0.1 stays 1 on an integer,
        // where a smaller one would truncate to nothing, but becomes 0.1 on a float.
        if (!(mStep >= lo)) mStep = lo;
        if (mStep > 100000.0f) mStep = 100000.0f;
    }
    ShowTxt();
}

void ParamEdit::Print() {
    // Entries are named by their array's title and their own name: they are no configuration
    // keys to walk.
    DataArray *last = nullptr;
    for (const Param &p : mChanged) {
        // A title is printed whenever the array differs from the one before, so neighbouring
        // entries of one array share a heading.
        if (p.array != last) {
            last = p.array;
            const char *title = "";
            if (p.array->Size() > 0) {
                if (p.array->Type(0) == kDataSymbol) title = p.array->Sym(0).Str();
                else if (p.array->Type(0) == kDataString) title = p.array->Str(0);
            }
            TheDebug << "\n" << title << ":\n";
        }
        TheDebug << "   ";
        // The array may have become shorter since the change was recorded, so the index is checked
        // again.
        if (p.index < p.array->Size()) p.array->Node(p.index).Print(TheDebug, false, true);
        TheDebug << "\n";
    }
    // Releases the recorded arrays, so the next print lists only later changes.
    ClearChanged();
}
