#pragma once
// A song's sung notes made into the lip-sync animation's viseme curves.
#include "platform/facekit/FaceFxFiles.h"
#include <string>
#include <vector>

class SongData;

// Spellings of the vowels and consonants, each a viseme's; a syllable's leading consonant is the
// longest consonant spelling it starts with, its vowel the first vowel spelling after that (the
// longest where several start at one letter), the default vowel when it has none.
class FacePhonemes {
public:
    bool Read(const char *file, std::string &err);
    void Add(bool vowel, const std::string &spelling, const std::string &viseme);
    void SetDefaultVowel(const std::string &viseme) { mDefaultVowel = viseme; }
    // The consonant's viseme (empty when the syllable starts with none) and the vowel's.
    void Split(const std::string &syllable, std::string &consonant, std::string &vowel) const;

private:
    struct Spelling {
        std::string text;
        std::string viseme;
    };
    static const Spelling *Longest(const std::vector<Spelling> &list, const std::string &s, size_t at);
    std::vector<Spelling> mVowels;
    std::vector<Spelling> mConsonants;
    std::string mDefaultVowel;
};

struct FaceSungNote {
    // Song seconds.
    float start;
    float end;
    // As the song's lyric has it ("+" carries the note before's vowel on); empty without one.
    std::string syllable;
};

// The vocal part's notes with the lyric at each note's tick.
std::vector<FaceSungNote> FaceSungNotes(const SongData &song);

// Ramp times, in seconds.
const float kFaceVowelIn = 0.060f;
const float kFaceVowelOut = 0.080f;
const float kFaceConsonantLead = 0.040f;
// The animation runs this long past its last key: it stops with the face at rest, whatever the
// frame rate (an animation stopped on a frame inside the last fall would hold the mouth open).
const float kFaceRestHold = 0.100f;

// One linear curve a viseme, in the order the visemes are first sung; false with why when a
// note ends before it starts.
bool FaceVocAnim(const std::vector<FaceSungNote> &notes, const FacePhonemes &phonemes, const std::string &name,
                 FkAnimDesc &anim, std::string &err);
