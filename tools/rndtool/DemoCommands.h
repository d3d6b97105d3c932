#pragma once

// Script commands that wire up the renderer objects scripts cannot set through properties:
//   {line_points LINE (X Y Z) ...}         the line's points
//   {line_style LINE WIDTH MAT}            the line's width and material
//   {particle_pool PART COUNT}             room for COUNT particles (a new system has none)
//   {fx_use GEN_OR_FLARE PART}             what a generator shows (a mesh, a multi-mesh or a
//                                          particle system), what a flare draws with (a material)
//   {text_markup TEXT 0|1}                 markup tags on or off
//   {blur_of BLUR TEXT_OR_MESH}            what a trail draws
//   {cursor_of CURSOR TEXT BLUR}           what a reveal cursor reveals, and its sprite's trail
//   {rendered_tex RT PROXY TEX}            the directory a rendered texture draws and its texture
void DemoCommandsInit();
