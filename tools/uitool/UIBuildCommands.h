#pragma once
// The build commands uitool adds to rndtool build's:
//   {text_size TEXT SIZE}: a text's size in units a font cell (a template's, say).
void UIBuildCommandsInit();
