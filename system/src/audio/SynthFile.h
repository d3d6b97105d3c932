#pragma once
#include <vector>

// Whole files for the sample converters (the WAV cache and the sound tools).

// The file's bytes; false when it cannot be opened or read whole.
bool SynthReadFile(const char *path, std::vector<char> &out);
// Writes a temporary file beside `path` and renames it into place once every byte is out, so
// a failed write leaves the previous file as it was. Makes the folder when it is missing.
bool SynthWriteFile(const char *path, const void *data, int bytes);
