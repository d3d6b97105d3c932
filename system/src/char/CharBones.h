#pragma once
#include "utl/Symbol.h"
#include <list>
#include <vector>

class DataArray;

// A pose: named bone channels grouped by type, and one sample of their values laid out by type
// (each group at its byte offset, the whole rounded up to 16 bytes). The sample memory belongs
// to whoever attaches it with SetPointers, except in CharBonesAlloc.
class CharBones {
public:
    enum Type {
        TYPE_POS = 0,
        TYPE_SCALE = 1,
        TYPE_QUAT = 2,
        TYPE_ROTX = 3,
        TYPE_ROTY = 4,
        TYPE_ROTZ = 5,
        TYPE_DROTX = 6,
        TYPE_DROTY = 7,
        TYPE_DROTZ = 8,
        TYPE_END = 9,
    };
    // What one int16 step stands for in a compressed block.
    static constexpr float kQuatUnit = 3.0518509447574615e-05f;
    static constexpr float kAngleUnit = 0.0006103515625f;

    CharBones();
    virtual ~CharBones() {}
    virtual void ReallocateInternal() {}

    // The type of a channel name by its suffix; fails "Unknown bone suffix in %s" (TYPE_END when
    // the failure returns).
    static Type TypeOf(Symbol name);
    // The same without failing: TYPE_END for an unknown suffix.
    static Type FindType(const char *name);
    static const char *SuffixOf(Type t);
    // The name with what follows its first '.' replaced by the type's suffix; the empty symbol
    // when that does not fit 256 bytes.
    static Symbol ChannelName(const char *name, Type t);
    static short EncodeQuat(float v);
    // Asserts the angle fits; clamped where assertions are compiled out.
    static short EncodeAngle(float v);

    void AddBoneInternal(Symbol name);
    void AddBones(const std::vector<Symbol> &names);
    void AddBones(const std::list<Symbol> &names);
    void ClearBones();
    void ListBones(std::list<Symbol> &out) const;
    DataArray *ListChannels(Type start, Type end) const;
    void Zero();
    void SetPointers(char *mem);
    int TypeSize(int t) const { return t <= TYPE_SCALE ? 16 : t == TYPE_QUAT ? (mCompression ? 8 : 16) : (mCompression ? 2 : 4); }
    int FindOffset(Symbol name) const;
    int FindIndex(Symbol name) const;
    void *FindPtr(Symbol name) const;
    void RecomputeSizes();
    void SetCompression(int c);

    // Blends into a target that holds the channels (uncompressed); a channel the target lacks
    // is skipped.
    void ScaleDown(CharBones &target, float weight) const;
    void ScaleAdd(CharBones &target, float weight) const;
    void Rotate(CharBones &target) const;

    const std::vector<Symbol> &Bones() const { return mBones; }
    int Compression() const { return mCompression; }
    int Count(int t) const { return mCounts[t]; }
    int Offset(int t) const { return mOffsets[t]; }
    int TotalSize() const { return mTotalSize; }
    char *Start(int t) const { return mStart[t]; }

protected:
    // Sets the first channel of each type from the names, which lie grouped in type order.
    void RebuildCounts();

    int mCompression;
    std::vector<Symbol> mBones;
    int mCounts[TYPE_END + 1];
    int mOffsets[TYPE_END + 1];
    int mTotalSize;
    char *mStart[TYPE_END + 1];
};

// A block with one sample of its own, reallocated whenever its channels change.
class CharBonesAlloc : public CharBones {
public:
    CharBonesAlloc() : mMem(nullptr) {}
    ~CharBonesAlloc() override;
    void ReallocateInternal() override;

private:
    CharBonesAlloc(const CharBonesAlloc &) = delete;
    CharBonesAlloc &operator=(const CharBonesAlloc &) = delete;
    char *mMem;
};
