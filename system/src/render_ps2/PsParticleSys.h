#pragma once
#include "render/Part.h"

class MemHandle;
union QWord;

// The PS2 particle system, made under the generic name "ParticleSys": its live particles go to
// PART as sprites in batches of at most 127, never fogged. With preserve particles on, the
// particles are frozen into a sprite packet of its own and the pool is released; the packet is
// drawn until the flag changes or the system loads again.
class PsParticleSys : public RndParticleSys {
    ORV_NEWOBJECT(PsParticleSys)
public:
    static const int kBatch = 127;
    static const int kSpritePacketBytes = 196608;

    PsParticleSys();
    virtual ~PsParticleSys();
    void DrawShowing(DrawType type) override;
    void SetPreserveParticles(bool b) override;
    void Load(BinStream &s) override;

    // The sprites of one pass.
    void DrawSprites();
    // Rebuilds the sprite packet from the live particles, or drops it.
    void UpdateSpritePacket();
    MemHandle *SpritePacket() const { return mSpritePacket; }
    int SpritePacketQWords() const { return mSpritePacketSize; }

    // Writes one batch from `p` (at most kBatch particles, moving p past them) at `out`, which
    // has room for `room` quadwords: the UNPACK, the header, two quadwords a particle and the
    // program start; the quadwords written, 0 when none fit.
    static int WriteBatch(QWord *out, int room, RndParticle *&p, bool first);
    static void Init();

private:
    MemHandle *mSpritePacket;
    int mSpritePacketSize;
};
