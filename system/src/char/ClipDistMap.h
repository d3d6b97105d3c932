/*
 * Holds a grid for a pair of clips, columns stepping through the first and rows through the
 * second, with one float to a cell. Cell indices turn into positions in either clip through the
 * start and step kept as members. The generator runs FindDists and then FindNodes, repeats the two
 * until there is a node or its tries run out, and ends with SetNodes.
 */
#pragma once
// How well each frame of one clip matches each frame of another of the same set: a grid of
// pose distances, and the transition points picked from it. An authoring tool, in the debug
// configuration only.
#ifdef ORV_DEBUG
#include "math/Color.h"
#include "math/Vec.h"
#include <vector>

class CharClip;
class CharClipSet;
class CharDriver;
class DataArray;
class DataNode;
class RndTransformable;
class CharBonesMeshes;

class ClipDistMap {
public:
    // Finite rather than an infinity or a NaN, so plain comparisons still order it.
    static constexpr float kInvalid = 1e30f;
    // Grids past this many cells a side are refused: a tiny step over a long clip.
    static constexpr int kMaxCells = 4096;

    // Owns one flat block with each row stored whole, i running along the row and j choosing it.
    // Copies are deleted because two of them would free the same block.
    class Array2d {
    public:
        Array2d() : mWidth(0), mHeight(0), mData(nullptr) {}
        ~Array2d() { delete[] mData; }
        Array2d(const Array2d &) = delete;
        Array2d &operator=(const Array2d &) = delete;
        void Resize(int width, int height);
        // At a width of 5, cell (2, 3) is element 3 * 5 + 2 = 17. Indices must be in range: an i
        // of 5 would name the first cell of the next row.
        float &operator()(int i, int j) { return mData[j * mWidth + i]; }
        float operator()(int i, int j) const { return mData[j * mWidth + i]; }
        int Width() const { return mWidth; }
        int Height() const { return mHeight; }

    private:
        int mWidth;
        int mHeight;
        float *mData;
    };

    struct Node {
        float frameA;
        float frameB;
        float err;
    };

    ClipDistMap(CharClip *a, CharClip *b, float step, float border, float beatAlign, DataArray *weights);
    // The grid and the vectors free themselves. The clips, the set and the weight data are plain
    // pointers that are not freed here.
    ~ClipDistMap() = default;
    ClipDistMap(const ClipDistMap &) = delete;
    ClipDistMap &operator=(const ClipDistMap &) = delete;

    void FindDists(int samples, float spacing, float maxFacing, std::vector<DataNode *> *restricts);
    void FindNodes(float maxError, float maxDist, float endDist);
    void SetNodes(Node *best, Node *worst);
    void Draw(float x, float y, CharDriver *driver);
    void DrawDot(float x, float y, float a, float b, const Orv::Color &c);
    static float ClipFrame(CharClip *clip, CharDriver *driver, bool first);
    bool LocalMin(int i, int j) const;
    bool BeatAligned(int i, int j) const;
    bool FindBestNode(float maxError, float from, float to, Node &node) const;
    void FindBestNodeRecurse(float maxError, float minDist, float minSpan, float from, float to);

    // The centre of a cell, not its edge: from a start of 8 with a step of 0.1, cell 3 spans 8.3
    // to 8.4 and gives 8.35.
    float BeatA(int i) const { return mAStart + ((float)i + 0.5f) * mStep; }
    float BeatB(int j) const { return mBStart + ((float)j + 0.5f) * mStep; }
    // Fractional, and measured from a cell's lower edge: 8.35 in the example above gives 3.5, so
    // rounding down finds cell 3 again where rounding to nearest could give 4.
    float IndexA(float frame) const { return (frame - mAStart) / mStep; }
    float IndexB(float frame) const { return (frame - mBStart) / mStep; }

    int Width() const { return mDists.Width(); }
    int Height() const { return mDists.Height(); }
    float Cell(int i, int j) const { return mDists(i, j); }
    float &Cell(int i, int j) { return mDists(i, j); }
    float LargestDist() const { return mLargestDist; }
    float MaxError() const { return mMaxError; }
    float AStart() const { return mAStart; }
    float AEnd() const { return mAEnd; }
    float BStart() const { return mBStart; }
    float BEnd() const { return mBEnd; }
    int BeatOffset() const { return mBeatOffset; }
    int BeatPeriod() const { return mBeatPeriod; }
    const std::vector<Node> &Nodes() const { return mNodes; }
    std::vector<Node> &Nodes() { return mNodes; }
    CharClip *ClipA() const { return mClipA; }
    CharClip *ClipB() const { return mClipB; }

    struct DistEntry {
        DistEntry() : frame(0) { facing[0] = facing[1] = facing[2] = facing[3] = 0; }
        // An entry counts as filled in once it has positions; a frame of 0 says nothing, as it is
        // also the starting value.
        bool Generated() const { return !pos.empty(); }
        float frame;
        std::vector<Vector3> pos;
        float facing[4];
    };

private:
    int CalcWidth(float border);
    int CalcHeight(float border);
    void GenerateDistEntry(CharBonesMeshes &bones, DistEntry &e, int index, CharClip *clip, int samples, float spacing,
                           const std::vector<RndTransformable *> &list);

    CharClip *mClipA;
    CharClip *mClipB;
    CharClipSet *mClipSet;
    DataArray *mWeightData;
    float mAStart;
    float mAEnd;
    float mBStart;
    float mBEnd;
    float mStep;
    float mLargestDist;
    float mMaxError;
    float mBeatAlign;
    int mBeatOffset;
    int mBeatPeriod;
    Array2d mDists;
    std::vector<Node> mNodes;
    std::vector<float> mWeights;
};

// One weight per bone: its length times its factor in `criteria`, averaging 1. Bones that all
// have no length weigh 1 each.
void FindWeights(const std::vector<RndTransformable *> &bones, std::vector<float> &weights, DataArray *criteria);

bool DistMapNodeSort(const ClipDistMap::Node &a, const ClipDistMap::Node &b);
#endif
