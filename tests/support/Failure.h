#pragma once
#include "os/Debug.h"
#include <gtest/gtest.h>
#include <string>

// The text of the failure that `stmt` reports, or "" when it reports none.
template <class F> std::string FailureText(F stmt) {
    std::string err;
    if (DebugTry(stmt, &err)) return "";
    return err.empty() ? std::string("<empty failure>") : err;
}

#define EXPECT_FAILS_WITH(stmt, text)                                              \
    do {                                                                            \
        std::string failText_ = FailureText([&] { stmt; });                          \
        EXPECT_NE(failText_.find(text), std::string::npos) << "failure: " << failText_; \
    } while (0)
