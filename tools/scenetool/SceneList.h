#pragma once
#include <cstdio>

// Prints the records of a scene file without loading it: the directory's class and record
// revision, then each object's class, name and record revision. False, after a message on
// `err`, when the file cannot be read through.
bool SceneList(const char *file, FILE *out, FILE *err);
