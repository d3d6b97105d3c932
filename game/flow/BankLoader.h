#pragma once

// Loads a screen's sound banks one at a time into consecutive synth bank slots.
class BankLoader {
public:
    static void Init();
};
