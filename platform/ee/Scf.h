#pragma once

struct sceCdCLOCK;

// The console's system settings (language, time zone), by the library's names.

enum {
    SCE_JAPANESE_LANGUAGE = 0,
    SCE_ENGLISH_LANGUAGE = 1,
    SCE_FRENCH_LANGUAGE = 2,
    SCE_SPANISH_LANGUAGE = 3,
    SCE_GERMAN_LANGUAGE = 4,
    SCE_ITALIAN_LANGUAGE = 5,
};

// The development kit's settings record; the stand-in reads the time zone and the language.
struct sceScfT10kConfig {
    short timeZone;
    unsigned char setting0;
    unsigned char setting1;
    unsigned char language;
    unsigned char setting3;
    unsigned char setting4;
    unsigned char setting5;
};

// A development kit takes the record; a retail console ignores it.
void sceScfSetT10kConfig(sceScfT10kConfig *config);
int sceScfGetLanguage();
// Minutes from GMT.
int sceScfGetTimeZone();
int sceScfGetSummerTime();
// Turns the real-time clock's Japanese time into local time, in place.
void sceScfGetLocalTimefromRTC(sceCdCLOCK *clock);
