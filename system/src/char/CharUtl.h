#pragma once

class ObjectDir;
class RndTransformable;

// The bone a bone or channel name stands for: the name up to its first "." with ".trans",
// else with ".mesh" (older rigs), in the directory (not its enclosing ones). Null when
// neither is a transformable there, or when the name does not fit a bone name.
RndTransformable *CharUtlFindBone(const char *name, ObjectDir *dir);
