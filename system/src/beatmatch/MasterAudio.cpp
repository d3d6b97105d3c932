#include "beatmatch/MasterAudio.h"
#include "beatmatch/BeatMaster.h"

MasterAudio::MasterAudio(DataArray *audioConfig, int numPlayers, BeatMaster *master) : mNumPlayers(numPlayers) {
    if (master) master->RegisterSink(*this);
}
