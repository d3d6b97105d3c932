#pragma once
#include "utl/Str.h"
#include "utl/Symbol.h"
#include <vector>

class DataArray;
class StreamPlayer;

// The tutorials' spoken lines: each named event has one or more recordings, played in turn on
// every request, one line at a time (a request while a line plays is dropped).
class VoiceMgr {
public:
    struct FileData {
        String mFile;
    };
    struct EventData {
        Symbol mName;
        int mNext = 0;
        std::vector<FileData> mFiles;
    };

    VoiceMgr();
    ~VoiceMgr();
    VoiceMgr(const VoiceMgr &) = delete;
    VoiceMgr &operator=(const VoiceMgr &) = delete;

    // Each element from 1 on is (event file file ...); an event without files is refused with
    // a notice.
    void AddEvents(DataArray *events);
    // End of the list when there is none.
    std::vector<EventData>::iterator FindEvent(Symbol name);
    void Play(Symbol event);
    int GetNextIndex(EventData &event);
    // A line is loading or playing.
    bool HasStream() const;
    void Abort();
    void Poll();
    void SetPaused(bool paused);

    const std::vector<EventData> &Events() const { return mEvents; }
    StreamPlayer *Player() const { return mStreamPlayer; }

private:
    std::vector<EventData> mEvents;
    float mVolume;
    String mDir;
    StreamPlayer *mStreamPlayer;
};
