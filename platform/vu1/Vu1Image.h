#pragma once
#include "platform/vu1/Vu1.h"
#include "platform/vu1/Vu1Code.h"

// The stand-in's own: entries of the microcode image in the registry. An image entry runs only
// while micro memory holds the words of every range it needs (its program, and the clipper for
// STRIP); a subroutine is reached only by VuUnit::Call, never started by the VIF.
struct Vu1ImageEntry {
    int pc;
    const char *name;
    VuProgram *program;
    bool subroutine;
    // Ranges of kVu1CodeRanges it needs, by name.
    const char *needs[3];
};

extern const Vu1ImageEntry kVu1ImageEntries[];
extern const int kVu1ImageEntryCount;

// Registers the image's entries with VU1's registry; done once when VU1 is made.
void Vu1RegisterImage();

// The native programs, by file.
int Vu1OutputSetupProgram(VuUnit &vu);
int Vu1StripProgram(VuUnit &vu);
int Vu1MmeshProgram(VuUnit &vu);
int Vu1MmeshCopyProgram(VuUnit &vu);
int Vu1PartProgram(VuUnit &vu);
int Vu1EmptySub(VuUnit &vu);
int Vu1Skin1Sub(VuUnit &vu);
int Vu1Skin2Sub(VuUnit &vu);
int Vu1Skin3Sub(VuUnit &vu);
int Vu1Skin4Sub(VuUnit &vu);
int Vu1BasicLitSub(VuUnit &vu);
int Vu1DirLitSub(VuUnit &vu);
int Vu1PointLitSub(VuUnit &vu);
int Vu1XfmTexSub(VuUnit &vu);
int Vu1SphereTexSub(VuUnit &vu);
int Vu1ProjTexSub(VuUnit &vu);
int Vu1EnvTexSub(VuUnit &vu);

// MMESH_COPY_VERTFACES, where MSCNT continues after MMESH.
const int kVu1MmeshCopy = 0x6c4;
