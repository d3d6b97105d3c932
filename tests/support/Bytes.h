#pragma once
// Byte strings for stream tests: noise that does not compress, and repeated text that does.
#include <cstddef>
#include <random>
#include <string>

// `n` bytes drawn from a generator seeded with `seed`: the same seed gives the same bytes.
inline std::string RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, 0);
    for (char &c : s) c = (char)(gen() & 0xFF);
    return s;
}

// `phrase` said over and over, cut to `n` bytes.
inline std::string RepeatedText(size_t n, const char *phrase) {
    std::string s;
    while (s.size() < n) s += phrase;
    s.resize(n);
    return s;
}
