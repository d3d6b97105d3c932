#pragma once

// The engine's pseudo-random generator. The cached script files' read scrambling draws from it,
// so its constants are part of that file format.
class Rand {
public:
    explicit Rand(int seed);
    void Seed(int seed);
    int Int();
    int Int(int low, int high);
    // XORs each byte with the low byte of the next draw, as a scrambled stream reads them.
    void XorBytes(unsigned char *data, int bytes);
    float Float();
    float Float(float low, float high);

private:
    int mFirst;
    int mSecond;
    unsigned int mTable[256];
};

extern Rand gRand;

void SeedRand(int seed);
int RandomInt();
int RandomInt(int low, int high);
float RandomFloat();
float RandomFloat(float low, float high);
