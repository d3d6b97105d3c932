#pragma once
#include "platform/facekit/FaceFxFiles.h"
#include <string>

// What only the kit's own sources share.

// An archive's file, read when it opened.
namespace OC3Ent {
namespace Face {
struct FxArchiveContent {
    char kind = 0;
    bool valid = false;
    std::string error;
    FkGraphDesc graph;
    FkAnimDesc anim;
};
} // namespace Face
} // namespace OC3Ent

// Reports "FaceFX: CALL: WHY" to the fault handler.
void FaceFxFault(const char *call, const char *format, ...) __attribute__((format(printf, 2, 3)));
// False, counted and reported, before the kit's start-up.
bool FaceFxRequireStarted(const char *call);
