#pragma once
// rndtool build's content commands for animations, whose targets and keys are not properties.

// Registers {anim_target ANIM OBJECT}: a material animation's material, an environment
// animation's environment, a transform animation's transformable, a camera or light
// animation's camera or light, a mesh animation's mesh, a morph's target mesh or a particle
// system animation's particle system; {anim_key ANIM FRAME}: the animatable records, at the
// frame, the state of what it animates (as an editor's "set key" does), so a scene script sets
// the state and then keys it; {anim_verts_key MESHANIM FRAME}: the same for a mesh animation's
// vertex positions; and {mesh_wave MESH AMPLITUDE WAVELENGTH [PHASE]}, which ripples a mesh's
// vertices up and down along x, to shape the keys of a mesh animation.
void AnimCommandsInit();
