#pragma once

// The running program's own file, for naming the functions of a stack trace.
const char *ProgramImagePath();
// What was added to the file's addresses when the program was loaded (0 unless position
// independent).
unsigned long ProgramImageBias();
