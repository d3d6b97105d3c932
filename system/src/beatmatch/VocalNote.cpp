/*
 * Appends notes to the list, asserting that each one starts strictly after the last.
 */
#include "beatmatch/VocalNote.h"
#include "os/Debug.h"

void VocalNoteList::AddNote(int pitch, float ms, int tick, unsigned short durationMs, unsigned short durationTicks) {
    ORV_ASSERT(mNotes.empty() || mNotes.back().GetMs() < ms);
    mNotes.push_back(VocalNote(pitch, ms, tick, durationMs, durationTicks));
}
