#pragma once
#include "utl/File.h"

// The full-screen movies' file on the disc: the drive streams the file's sectors ahead into a
// ring in sound processor memory, and each read takes what has arrived without waiting. It
// offers only what the movie player needs: asynchronous reads of whole sectors, their
// completion, and the failure flag; the rest of File is refused. Reads stop at the file's end
// as the disc search gives it: the read that reaches it completes short, later ones with none.
File *NewStreamFile(const char *name);
