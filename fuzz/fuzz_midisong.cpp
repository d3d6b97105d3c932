// Reads any bytes as a song's MIDI file through the song parser, the song data and the MIDI
// event parsers: a bad file must be refused (a report, or a failure caught as the game's
// loader catches it), never read or written outside its buffers.
#include "FuzzSong.h"
#include "FuzzSupport.h"
#include "beatmatch/MidiParserMgr.h"
#include "beatmatch/PlayerTrackConfig.h"
#include "beatmatch/SongData.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/ObjectDir.h"
#include "os/Debug.h"
#include "os/System.h"
#include "tests/support/BeatMatchConfig.h"
#include "utl/BufStream.h"
#include "utl/Symbol.h"
#include "utl/TextStream.h"
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

const char kConfig[] = ORV_FUZZ_OBJECTS "(beatmatcher\n" ORV_BEATMATCH_PARSER R"(
   (midi_parsers
      (notes (type midi) (track_name BEAT ANIM) (max_gap 2) (idle_event idle) (idle_length 1)
         (mappings (m (events (12 beat) ((13 20) ({+ 1 $mp.length} two))))))
      (gems (type gem) (track_name "PART GUITAR") (inverted 1)
         (mappings (m (events (default one) ((1 2) pair))) (n (events ((3) three)) (start_offset 0.5))))
      (words (type text) (track_name "PART BASS") (zero_length 1) (mappings (m (events (idle calm)))))))
(song (midi_file "fuzz.mid") (tracks ((guitar) (bass) (drum) (vocals) (rhythm))))
)";

DataArray *gSong = nullptr;

void Init() {
    fuzz::Init(false);
    DataInit();
    DataArray *config = DataReadString(kConfig);
    SetSystemConfig(config);
    gSong = config->FindArray("song", true);
    gSong->AddRef();
    config->Release();
    ObjectDir::Init();
}

// A fixed little stream over the fuzzer's bytes, named like a song file.
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    fuzz::MidiStream stream(data, size);
    PlayerTrackConfigList players;
    players.AddConfig(-1, "guitar", 3);
    players.AddConfig(-1, "guitar", 1);
    SongData *song = nullptr;
    DebugTry([&] {
        TheMidiParserMgr = new MidiParserMgr;
        song = new SongData(2);
        song->Load(stream, gSong, 4, &players, Symbol());
        TheMidiParserMgr->Reset(0);
        for (int i = 0; i < 64; i++) TheMidiParserMgr->Poll(i * 240.0f);
        song->CalcSongPos(1000);
        song->DeleteUnusedGems();
    });
    delete song;
    delete TheMidiParserMgr;
    TheMidiParserMgr = nullptr;
    return 0;
}
