#pragma once

class ObjectDir;
class RndTransformable;

// The bone of a character named by a base name: "<base>.trans", else "<base>.mesh" (the
// name's own extension replaced); null when the directory has neither.
RndTransformable *CharUtlFindBone(const char *name, ObjectDir *dir);
