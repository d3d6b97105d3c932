/*
 * Lets a receiver reach back to the reader stored by SetMidiReader, to skip a track or log a
 * notice about it; without a reader both calls report a failed check and return.
 */
#include "midi/MidiReceiver.h"
#include "midi/MidiReader.h"
#include "os/Debug.h"
#include "utl/MakeString.h"
#include "utl/MeasureMap.h"

void MidiReceiver::SkipCurrentTrack() {
    if (!ORV_CHECK(mReader)) return;
    mReader->SkipCurrentTrack();
}

void MidiReceiver::Error(const char *msg, int tick) {
    if (!ORV_CHECK(mReader)) return;
    String text(msg ? msg : "");
    if (tick == -1) {
        TheDebug << MakeString("NOTIFY: Track %d (%s): %s\n (%s)\n", mReader->CurTrack(), mReader->CurTrackName(),
                               text.c_str(), mReader->GetFilename());
    } else {
        String pos = TickFormat(tick, mReader->GetMeasureMap());
        TheDebug << MakeString("NOTIFY: Track %d (%s) at %s:%s (%s)\n", mReader->CurTrack(), mReader->CurTrackName(),
                               pos.c_str(), text.c_str(), mReader->GetFilename());
    }
}

String TickFormat(int tick, const MeasureMap &map) {
    if (tick < 0) return String("negative tick");
    int measure, beat, tickInBeat;
    map.TickToMeasureBeatTick(tick, measure, beat, tickInBeat);
    // The map counts measures and beats from 0: measure 1, beat 1, tick 60 prints as 2:2:060.
    return String(MakeString("%d:%d:%03d", measure + 1, beat + 1, tickInBeat));
}
