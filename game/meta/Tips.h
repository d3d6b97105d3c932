#pragma once

// The loading-screen tips.
class Tips {
public:
    static void Init();
};
