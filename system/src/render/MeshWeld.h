#pragma once
// How the mesh tools find vertices at one position: a grid of cells twice the tolerance across,
// or the scan of every pair it must agree with exactly (kept for tests and benchmarks).
#include "render/Mesh.h"
#include <vector>

enum NearSearch { kNearGrid, kNearPairs };

// Positions within this on each axis are one position.
const float kWeldPosTol = 0.001f;

// For each vertex, the lowest index at or before it whose position is within the tolerance.
void PositionClasses(const RndMesh::VertVector &verts, std::vector<int> &rep, NearSearch search);

// The mesh tools with the search chosen.
void MakeNormals(RndMesh *mesh, NearSearch search);
void CleanupMesh(RndMesh *mesh, bool force, NearSearch search);
