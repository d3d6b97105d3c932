#pragma once
#include <string>
#include <vector>

// Writes a disc archive from a folder: the header OUT.hdr and the parts OUT_0.ark, OUT_1.ark
// and so on, each at most `partSize` bytes (a larger file has a part of its own). Names are
// the files' paths under the folder as the engine makes them (lower case, forward slashes);
// names beginning with '.' are left out, as the engine cannot name them. Every output goes
// through a temporary file and a rename. False with the reason when it cannot be built.
bool ArkBuild(const char *folder, const char *out, unsigned int partSize, std::string &error,
              std::vector<std::string> *skipped = nullptr);

const unsigned int kArkDefaultPartSize = 0x40000000u;

// Writes `bytes` to `path` through a temporary file beside it and a rename.
bool ArkWriteFile(const std::string &path, const std::vector<char> &bytes, std::string &error);
