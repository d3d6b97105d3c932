#pragma once
// rndtool build's content commands for animations, whose targets and keys are not properties.

// Registers {anim_target ANIM OBJECT}: a material animation's material, an environment
// animation's environment, a transform animation's transformable; and {anim_key ANIM FRAME}:
// the animatable records, at the frame, the state of what it animates (as an editor's "set
// key" does), so a scene script sets the state and then keys it. {trans_key ANIM FRAME X Y Z}
// gives a transform animation a position key; {particle_pool PARTS COUNT} gives a particle
// system a pool of COUNT particles (a new system has none); {fx_use OBJECT PART}: a generator
// shows its instances as PART (a mesh, a multi-mesh or a particle system), a flare draws with
// PART (a material); neither is a property of theirs.
void AnimCommandsInit();
