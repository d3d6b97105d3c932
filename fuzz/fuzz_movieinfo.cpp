// Any file through what movietool info reads: an IPU movie file's frames walked code by code,
// or a program stream's packs demultiplexed and its pictures counted.
#include "tools/movietool/MovieEncoder.h"
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    movie::FileInfo info;
    std::string error;
    movie::ReadInfo(file, info, error);
    std::vector<uint8_t> video, audio;
    movie::DemuxProgramStream(file, video, &audio, error);
    return 0;
}
