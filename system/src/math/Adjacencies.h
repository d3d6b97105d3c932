#pragma once

// Input of an adjacency build: three indices per triangle, 32-bit or 16-bit; with neither,
// every triangle reads as (0, 1, 2).
struct ADJACENCIESCREATE {
    ADJACENCIESCREATE() : faceCount(0), indices32(nullptr), indices16(nullptr) {}
    unsigned int faceCount;
    const unsigned int *indices32;
    const unsigned short *indices16;
};

const unsigned int kNoLink = 0xFFFFFFFF;
// A link holds the neighbour's number in its low 30 bits and the shared edge's number in that
// neighbour in its top 2 bits.
const unsigned int kLinkFaceMask = 0x3FFFFFFF;
const unsigned int kMaxAdjFaces = 0x3FFFFFFF;

// A triangle and its neighbours. Edge 0 joins refs 0 and 1, edge 1 refs 0 and 2, edge 2 refs 1 and 2.
class AdjTriangle {
public:
    // 0, 1 or 2, or 0xFF when no edge joins a and b.
    unsigned char FindEdge(unsigned int a, unsigned int b) const;
    // The vertex across the edge a b, or 0xFFFFFFFF.
    unsigned int OppositeVertex(unsigned int a, unsigned int b) const;

    unsigned int refs[3];
    unsigned int links[3];
};

// Which triangles share which edges.
class Adjacencies {
public:
    Adjacencies();
    ~Adjacencies();
    Adjacencies(const Adjacencies &) = delete;
    Adjacencies &operator=(const Adjacencies &) = delete;

    bool Init(const ADJACENCIESCREATE &create);
    bool AddTriangle(unsigned int a, unsigned int b, unsigned int c);
    bool AddEdge(unsigned int ref0, unsigned int ref1, unsigned int face);
    // Links the triangles; an edge shared by more than two links them in consecutive pairs.
    bool CreateDatabase();
    bool UpdateLink(unsigned int first, unsigned int second, unsigned int ref0, unsigned int ref1);

    unsigned int NumFaces() const { return mNbFaces; }
    const AdjTriangle *Faces() const { return mFaces; }

private:
    struct AdjEdge {
        unsigned int ref0; // the smaller index
        unsigned int ref1; // the larger index
        unsigned int face;
    };

    unsigned int mNbEdges;
    unsigned int mCurrentNbFaces;
    AdjEdge *mEdges;
    unsigned int mNbFaces;
    AdjTriangle *mFaces;
};
