#pragma once
#include "render/Dir.h"

// A directory of effects (animations, particles) shown only while started. While started it
// runs its own animations on their own clocks, whatever frame its parent sets; stopping it,
// or entering or leaving the panel, hides it and clears its particles.
class WorldFx : public RndDir {
    ORV_DECLARE_OBJECT(WorldFx)
public:
    static const int REV = 1;

    DataNode Handle(DataArray *msg, bool warn) override;
    void Save(BinStream &s) override;
    void PreLoad(BinStream &s) override;
    void PostLoad(BinStream &s) override;
    void Poll() override;
    void Enter() override;
    void Exit() override;
    void SetFrame(float frame, float blend) override {}

    void Start();
    void Stop();
    bool Started() { return Showing(); }
};
