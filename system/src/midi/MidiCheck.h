#pragma once
#include "os/Debug.h"

// A check kept in every configuration, reported in the assertion format with the given text
// for the condition: false (after the failure report) when it does not hold.
#define ORV_CHECK_TEXT(cond, text)                                                              \
    ((cond) ? true                                                                              \
            : (TheDebug.Fail(MakeString("File: %s Line: %d Error: %s\n", FileNameOnly(__FILE__), \
                                        __LINE__, text)),                                       \
               false))
