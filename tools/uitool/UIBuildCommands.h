#pragma once
// The build commands uitool adds to rndtool build's:
//   {text_size TEXT SIZE}: a text's size in units a font cell (a template's, say).
//   {trans_key ANIM FRAME X Y Z}: a position key of a transform animation.
void UIBuildCommandsInit();
