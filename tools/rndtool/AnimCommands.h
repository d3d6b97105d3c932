#pragma once
// rndtool build's content commands for animations, whose targets and keys are not properties.

// Registers {anim_target ANIM OBJECT}: a material animation's material, an environment
// animation's environment, a transform animation's transformable; and {anim_key ANIM FRAME}:
// the animatable records, at the frame, the state of what it animates (as an editor's "set
// key" does), so a scene script sets the state and then keys it.
void AnimCommandsInit();
