#pragma once
#include "utl/File.h"

// The platform layer's files: the console's file system, the disc archive and the host's.
// Installs its hooks behind utl's file calls; the roots are set here.
void FileInit();
void FileTerminate();
const char *FileExecRoot();
const char *FileSystemRoot();
