/*
 * Maps voice-over event names to recordings and plays them one at a time through a StreamPlayer it
 * owns. The constructor reads the volume, directory and events from the tutorial sound
 * configuration. Play picks the event's next recording and hands its path to the player, but
 * nothing is heard until Poll is called, as that is what starts the stream.
 */
#include "game/meta/VoiceMgr.h"
#include "game/meta/StreamPlayer.h"
#include "obj/Data.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"

VoiceMgr::VoiceMgr() : mVolume(0), mStreamPlayer(nullptr) {
    DataArray *vo = SystemConfig(Symbol("sound"), Symbol("tutorial"))->FindArray("streaming_vo", false);
    if (vo) {
        mVolume = vo->FindArray("volume")->Float(1);
        mDir = vo->FindArray("dir")->Str(1);
        AddEvents(vo->FindArray("events"));
    } else {
        // Without the section there are no events, so each Play ends in the notice that the event
        // does not exist.
        DebugNotify("VoiceMgr: no streaming vo for tutorial\n");
    }
    mStreamPlayer = new StreamPlayer;
    ORV_ASSERT(mStreamPlayer);
}

VoiceMgr::~VoiceMgr() { delete mStreamPlayer; }

void VoiceMgr::AddEvents(DataArray *events) {
    // Element 0 is the list's name; within an entry it is the event's name, followed by its files.
    for (int i = 1; i < events->Size(); i++) {
        DataArray *entry = events->Array(i);
        EventData event;
        event.mName = entry->ForceSym(0);
        // Played, an event without recordings would pick one modulo zero.
        if (entry->Size() < 2) {
            ORV_NOTIFY("VoiceMgr: voice-over event %s has no recordings", event.mName.Str());
            continue;
        }
        for (int f = 1; f < entry->Size(); f++) event.mFiles.push_back(FileData{String(entry->Str(f))});
        mEvents.push_back(event);
    }
}

// Returns a place in mEvents itself, not a copy, so that the turn GetNextIndex advances is
// remembered.
std::vector<VoiceMgr::EventData>::iterator VoiceMgr::FindEvent(Symbol name) {
    for (auto it = mEvents.begin(); it != mEvents.end(); ++it)
        if (it->mName == name) return it;
    return mEvents.end();
}

void VoiceMgr::Play(Symbol event) {
    // A line being heard is never cut off by another. One that is still loading or is paused is
    // not playing, so it is replaced.
    if (mStreamPlayer->IsPlaying()) {
        TheDebug << MakeString("VoiceMgr::Play - dropping voice over %s\n", event.Str());
        return;
    }
    auto it = FindEvent(event);
    if (it == mEvents.end()) {
        ORV_NOTIFY("Streaming voice-over event %s does not exist", event.Str());
        return;
    }
    int index = GetNextIndex(*it);
    mStreamPlayer->PlayFile(MakeString("%s/%s", mDir.c_str(), it->mFiles[index].mFile.c_str()), mVolume, false);
}

int VoiceMgr::GetNextIndex(EventData &event) {
    int index = event.mNext;
    // Takes the recordings in turn: with three files, 2 is followed by 0. The list must not be
    // empty, which AddEvents ensures.
    event.mNext = (event.mNext + 1) % (int)event.mFiles.size();
    return index;
}

bool VoiceMgr::HasStream() const { return mStreamPlayer->HasStream(); }

void VoiceMgr::Abort() { mStreamPlayer->StopPlaying(); }

void VoiceMgr::Poll() { mStreamPlayer->Poll(); }

void VoiceMgr::SetPaused(bool paused) { mStreamPlayer->SetPaused(paused); }
