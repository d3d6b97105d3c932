/*
 * Appends a record pointer to the supplied storage; a full list stays unchanged.
 */
#include "utl/MemTrackAllocInfoVec.h"
#include "utl/Fail.h"

bool AllocInfoVec::push_back(AllocInfo *info) {
    if (!ORV_CHECK(mEnd < mEndOfStorage)) return false;
    *mEnd++ = info;
    return true;
}
