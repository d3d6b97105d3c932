#pragma once
#include "obj/Object.h"

class Stream;

// The venue's crowd calling for an encore after a song, looped until stopped; scripts play and
// stop it as "encore_stream". It starts on the first tenth-of-a-second check at which the
// stream has buffered enough; a recording whose file is missing is a notice and silence.
class EncoreStream : public Orv::Object {
public:
    EncoreStream();
    virtual ~EncoreStream();
    DataNode Handle(DataArray *msg, bool warn) override;

    void Play();
    void Stop();
    void PollAudio();
    Stream *GetStream() const { return mStream; }

private:
    void SchedulePoll();

    Stream *mStream;
};
