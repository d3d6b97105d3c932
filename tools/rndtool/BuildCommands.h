#pragma once
// The content commands rndtool build gives its scripts, each registered as a script function.

// Registers every one: bmp_make (BmpMake.h), mesh_shape (MeshShapeCommand.h), font_atlas and
// font_measure (FontAtlas.h), anim_target and anim_key (AnimCommands.h).
void BuildCommandsInit();
