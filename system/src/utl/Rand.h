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
    friend class RandByteStream;
    int mFirst;
    int mSecond;
    unsigned int mTable[256];
};

// The low bytes of a generator's next draws, made a block at a time from its state when this
// was built; the generator itself is left as it was. XORing data with them scrambles it as the
// generator's XorBytes would. A draw's low byte depends on low bytes only, and draw n is draw
// n - 250 XOR draw n - 147, so a block's bytes come from bytes made at least 147 before them,
// with no table positions to wrap.
class RandByteStream {
public:
    explicit RandByteStream(const Rand &r);
    void XorBytes(unsigned char *data, int bytes);

private:
    static constexpr int kHistory = 250;
    static constexpr int kBlock = 4096;
    // The last kHistory bytes drawn, then the block being drawn.
    unsigned char mBytes[kHistory + kBlock];
    // The index in mBytes of the next byte to draw.
    int mNext;
};

extern Rand gRand;

void SeedRand(int seed);
int RandomInt();
int RandomInt(int low, int high);
float RandomFloat();
float RandomFloat(float low, float high);
