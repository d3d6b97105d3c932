#pragma once
// The content commands chartool build adds to rndtool build's:
//   {char_skeleton DIR biped HEIGHT}
// makes the 32 bones of a biped HEIGHT tall in DIR, "bone_*.trans" in their hierarchy, in bind
// pose: standing at the origin facing +y, arms out to the sides;
//   {mesh_tube MESH BONE_A BONE_B RADIUS SIDES}
// makes MESH a closed tube of SIDES sides from BONE_A to BONE_B (bones of the mesh's directory,
// found as the characters find them), reaching RADIUS past each end so that joints meet,
// skinned to the two bones with weights blending along its length.
//   {clip_make DIR CLIP KIND START END SAMPLES [compressed] [seconds FPS] [height H] [travel D]
//              [angle A]}
// makes CLIP in DIR, a CharClipSamples of the biped from frame START to END in SAMPLES samples:
// a quaternion per bone, "bone_pelvis.pos", "bone_facing.pos" and "bone_facing.rotz", from
// KIND's formula (idle play walk turn_l turn_r turn_0 stop_lf stop_rf cheer stand sway;
// ClipBuildCommands.cpp); compressed stores the quaternions and angles in 16 bits; seconds plays
// it at FPS frames a second instead of a frame a beat; height is the biped's (default the demo
// character's 72), its places and moves scaled to it; travel is how far a walk or a stop goes
// over the clip, in place of the scaled distance (the walker plans stops of at least 6 units,
// whatever the figure's size); angle is how far a left or right turn turns, in degrees (90);
//   {clip_node CLIP TARGET LEAVE ENTER}
// adds a transition from CLIP at frame LEAVE into TARGET at frame ENTER;
//   {clip_event CLIP FRAME COMMAND}
// adds a script command run as the clip passes FRAME;
//   {clip_table DIR CLIP FPS (CHANNEL ...) ([LABEL] V ...) ...}
// makes CLIP in DIR, a CharClipSamples of the channels named, a frame a row from frame 0 at FPS
// frames a second: each row holds each channel's values in turn (a position three, a quaternion
// x y z w, an angle one), after an optional label.
// Each answers 1 when it made what it was asked for; otherwise 0 after a notice.

#include "math/Vec.h"

void CharBuildCommandsInit();
void ClipBuildCommandsInit();
void FaceBuildCommandsInit();

// The biped's bones: their names, and a bone's bind position in its parent for a height.
int BipedBoneCount();
const char *BipedBoneName(int i);
Vector3 BipedBindLocal(const char *name, float height);
