#pragma once
// rndtool build's content command that makes mesh geometry.

// Registers {mesh_shape MESH box|sphere|grid|quad SIZE [SEGMENTS]}: the mesh's positions,
// normals, texture coordinates and faces filled with the shape (MeshShape in render/Utl.h) and
// synced with every part. A mesh name that is no mesh, or a shape refused, is a notice.
void MeshShapeCommandInit();
