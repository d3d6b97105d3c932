#pragma once
#include "obj/ObjPtrList.h"

class DataArray;
class DataNode;

// The objects "char_debug" points out after every frame is drawn.
ObjPtrList<Orv::Object> &CharDebugObjects();
// The end-of-draw callback on while the list holds anything, off otherwise.
void CharDebugSync();
// Highlights each object of the list; answers the text row below what it wrote.
int CharDebugDraw(int y);

// Script functions: "char_sync_end CHARACTER..." ends the current clips of the characters
// together; "char_debug [OBJECT [toggle]]" sets, toggles or empties the list.
DataNode OnCharSyncEnd(DataArray *a);
DataNode OnCharDebug(DataArray *a);
