#pragma once
// rndtool build's content command that makes mesh geometry.

// Registers {mesh_shape MESH box|sphere|grid|quad SIZE [SEGMENTS]}: the mesh's positions,
// normals, texture coordinates and faces filled with the shape (MeshShape in render/Utl.h) and
// synced with every part. A mesh name that is no mesh, or a shape refused, is a notice.
// And {mesh_skin MESH BASE TIP}: bones 0 and 1 set to the two transforms, each vertex weighted
// to the tip by its height in the mesh (its colour holds the weights) and to the base by the
// rest, synced; a name that is no mesh or transform, or a mesh without vertices, is a notice.
void MeshShapeCommandInit();
