#pragma once
#include "math/Adjacencies.h"
#include "math/CustomArray.h"

// Input of the stripper. With neither index pointer every triangle reads as (0, 1, 2).
struct STRIPERCREATE {
    STRIPERCREATE()
        : faceCount(0), indices32(nullptr), indices16(nullptr), shortOutput(false),
          oneSided(false), leastConnectedFirst(false), joinStrips(false) {}
    unsigned int faceCount;
    const unsigned int *indices32;
    const unsigned short *indices16;
    bool shortOutput;         // 16-bit output indices, else 32-bit
    bool oneSided;            // keep every triangle's winding
    bool leastConnectedFirst; // start strips at the triangles with the fewest neighbours
    bool joinStrips;          // one strip, joined with degenerate triangles
};

// Output of the stripper; the arrays belong to the Striper until it is freed or initialised again.
struct STRIPERRESULT {
    STRIPERRESULT() : stripCount(0), lengths(nullptr), runs(nullptr) {}
    unsigned int stripCount;
    unsigned int *lengths; // index count of each strip
    void *runs;            // the strips' indices one after another, 16-bit or 32-bit
};

// Turns an indexed triangle list into triangle strips.
class Striper {
public:
    Striper();
    ~Striper();
    Striper(const Striper &) = delete;
    Striper &operator=(const Striper &) = delete;

    bool Init(const STRIPERCREATE &create);
    bool Compute(STRIPERRESULT &result);
    void FreeUsedRam();

private:
    unsigned int ComputeBestStrip(unsigned int face);
    unsigned int TrackStrip(unsigned int face, unsigned int oldest, unsigned int middle,
                            unsigned int *strip, unsigned int *faces, bool *flags);
    bool ConnectAllStrips(STRIPERRESULT &result);
    void FreeWork();

    Adjacencies *mAdj;
    bool *mTags; // triangles already in a strip
    unsigned int mNbStrips;
    CustomArray *mStripLengths;
    CustomArray *mStripRuns;
    unsigned int mTotalLength;
    CustomArray *mSingleStrip;
    bool mShortOutput;
    bool mOneSided;
    bool mLeastConnectedFirst;
    bool mJoinStrips;

    // Work space of one Compute, sized once for the mesh and reused by every strip try.
    // mTryFlags marks the triangles of the try in progress and is cleared after each try.
    unsigned int *mStrip[2];
    unsigned int *mFaces[2];
    bool *mTryFlags;
};
