/*
 * Plays a looping crowd recording chosen by the current venue's configuration. Play opens the
 * stream and sets pan, volume and loop, then a delayed message to this same object checks
 * readiness, rescheduling itself until playback can start. Stop deletes the stream, and that null
 * pointer is what ends any check still waiting.
 */
#include "game/flow/EncoreStream.h"
#include "audio/Stream.h"
#include "game/flow/CrowdAudio.h"
#include "game/flow/GameConfig.h"
#include "obj/Data.h"
#include "obj/Msg.h"
#include "obj/ObjectDir.h"
#include "obj/TaskMessage.h"
#include "obj/TaskMgr.h"
#include "os/Debug.h"

namespace {

const float kPollSeconds = 0.1f;

} // namespace

EncoreStream::EncoreStream() : mStream(nullptr) {
    if (ObjectDir::sMainDir) SetName("encore_stream", ObjectDir::sMainDir);
}

EncoreStream::~EncoreStream() { delete mStream; }

void EncoreStream::Play() {
    delete mStream;
    mStream = nullptr;
    Symbol venue = TheGameConfig ? TheGameConfig->GetVenue() : Symbol();
    DataArray *data = GameConfig::VenueData(venue);
    if (!data) ORV_FAIL("Could not find the venue %s", venue.Str());
    DataArray *entry = data->FindArray("sound")->FindArray("crowd")->FindArray("encore_outro");
    float volume = entry->Float(1);
    const char *file = entry->Str(2);
    float pan = entry->FindArray("pan")->Float(1);
    DataArray *loop = entry->FindArray("loop_ms", false);
    mStream = NewCrowdStream(MakeString("world/%s/streams/%s", venue.Str(), file));
    if (!mStream) return;
    // Opposite pans spread the two channels: a pan of 1 puts channel 0 at -1 and channel 1 at 1.
    mStream->SetPan(0, -pan);
    mStream->SetPan(1, pan);
    mStream->SetVolume(volume);
    if (loop) {
        // The entry lists the loop's start before its end, while SetJump takes the point to jump
        // from first, hence the swapped order.
        mStream->SetJump(loop->Float(2), loop->Float(1), nullptr);
    } else {
        // Without loop_ms the whole recording repeats, from its end back to 0.
        mStream->SetJump(Stream::kStreamEnd, 0, nullptr);
    }
    SchedulePoll();
}

void EncoreStream::SchedulePoll() {
    static Symbol poll_audio("poll_audio");
    Message msg(poll_audio);
    TheTaskMgr.AddTask(new MessageTask(this, msg), Task::kTaskSeconds, kPollSeconds);
}

void EncoreStream::PollAudio() {
    // A check scheduled before Stop can still arrive afterwards and finds no stream here.
    if (!mStream) return;
    if (mStream->IsReady()) {
        mStream->Play();
    } else {
        SchedulePoll();
    }
}

void EncoreStream::Stop() {
    delete mStream;
    mStream = nullptr;
}

DataNode EncoreStream::Handle(DataArray *msg, bool warn) {
    static Symbol play("play"), stop("stop"), poll_audio("poll_audio");
    Symbol m = msg->Sym(1);
    if (m == play) {
        Play();
    } else if (m == stop) {
        Stop();
    } else if (m == poll_audio) {
        PollAudio();
    } else {
        DataNode r = Orv::Object::Handle(msg, false);
        if (r.Type() == kDataUnhandled && warn) ORV_NOTIFY("Unhandled msg: %s", m);
        return r;
    }
    return DataNode(0);
}
