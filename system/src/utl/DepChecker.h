#pragma once
#include <cstdint>

// Decides whether a file built from a source must be built again: when the built file is
// missing or older than its source. Running from disc, nothing is ever rebuilt.
class DepChecker {
public:
    explicit DepChecker(const char *builtFile);
    bool NeedsBuild(const char *source) const;
    uint64_t Time() const { return mTime; }

private:
    uint64_t mTime;
};
