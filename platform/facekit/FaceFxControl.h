#pragma once

// What tests see of the facial animation kit: how often it was started, and whether anything
// called into it before its start-up.
struct FaceFxRecord {
    int startups = 0;
    // Kit calls made before the first start-up.
    int callsBeforeStartup = 0;
};

const FaceFxRecord &FaceFxRecorded();
// A kit never started, as at power-on.
void FaceFxReset();
