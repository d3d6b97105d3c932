#pragma once

// Registers the built-ins for arrays, objects and text, and func; run by ObjectDir::Init.
void ObjFuncsInit();
// The pieces by concern.
void ObjFuncsArrayInit();
void ObjFuncsObjectInit();
void ObjFuncsTextInit();
