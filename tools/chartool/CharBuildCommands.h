#pragma once
// The content commands chartool build adds to rndtool build's:
//   {char_skeleton DIR biped HEIGHT}
// makes the 32 bones of a biped HEIGHT tall in DIR, "bone_*.trans" in their hierarchy, in bind
// pose: standing at the origin facing +y, arms out to the sides;
//   {mesh_tube MESH BONE_A BONE_B RADIUS SIDES}
// makes MESH a closed tube of SIDES sides from BONE_A to BONE_B (bones of the mesh's directory,
// found as the characters find them), reaching RADIUS past each end so that joints meet,
// skinned to the two bones with weights blending along its length.
// Each answers 1 when it made what it was asked for; otherwise 0 after a notice.

void CharBuildCommandsInit();
