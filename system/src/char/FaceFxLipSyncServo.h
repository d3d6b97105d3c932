#pragma once
#include "obj/Object.h"
#include <string>

// The servo that drives a singer's face from a song's lip-sync data. This form records the
// song it was asked to load; the facial kit's loading comes with the characters.
class FaceFxLipSyncServo : public virtual Orv::Object {
    ORV_DECLARE_OBJECT(FaceFxLipSyncServo)
public:
    FaceFxLipSyncServo() : mLoading(false) {}
    // Starts loading the song's lip-sync data by the song's name.
    virtual void SetSong(const char *song, bool load);
    const std::string &Song() const { return mSong; }
    bool Loading() const { return mLoading; }

private:
    std::string mSong;
    bool mLoading;
};
