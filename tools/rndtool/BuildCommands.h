#pragma once
// The content commands rndtool build gives its scripts, each registered as a script function.

// Registers every one: bmp_make (BmpMake.h) and mesh_shape (MeshShapeCommand.h).
void BuildCommandsInit();
