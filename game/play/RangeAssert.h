#pragma once
#include "os/Debug.h"

// Range checks reported with the bounds and the value as written: "( 0) <= (x) && (x) <= ( 1)".
#define ORV_ASSERT_RANGE(lo, x, hi) \
    ORV_ASSERT_MSG((lo) <= (x) && (x) <= (hi), "( " #lo ") <= (" #x ") && (" #x ") <= ( " #hi ")")
// The same with the upper bound left out.
#define ORV_ASSERT_RANGE_EXCL(lo, x, hi) \
    ORV_ASSERT_MSG((lo) <= (x) && (x) < (hi), "( " #lo ") <= (" #x ") && (" #x ") < ( " #hi ")")
