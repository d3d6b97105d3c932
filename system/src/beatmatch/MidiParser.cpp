/*
 * Builds a list of timed events from a song track and sends them as the song plays. SetData reads
 * the definition, OnTrackList picks the track, and texts, notes or gems then pass through
 * AddEvent, which finds a mapping line, evaluates its value and shapes the times. Echo texts skip
 * the mappings and go through AddEcho. ParseGems closes the list for each parser type and deletes
 * the map events, so texts and notes must come before it. After that Poll sends events and Reset
 * moves the position.
 */
#include "beatmatch/MidiParser.h"
#include "beatmatch/EventDisplay.h"
#include "beatmatch/GameGemDB.h"
#include "utl/Rand.h"
#include "midi/MidiCheck.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "utl/MakeString.h"
#include <cstring>
#include <string>

namespace {

const float kFar = 1e30f;
const float kTicksPerBeat = 480.0f;
const int kMaxArgs = 10;

// Accepted both at the top of a definition and inside a single mapping, where they override the
// definition's values.
const char *const kShapingKeys[] = {"zero_length", "start_offset",   "end_offset",   "min_length",
                                    "max_length",  "min_gap",        "max_gap",      "idle_length",
                                    "idle_start_gap", "idle_end_gap", "idle_event"};
const char *const kTopKeys[] = {"eval", "inverted", "type", "enter_events", "mappings", "track_name"};

bool IsShapingKey(Symbol s) {
    for (const char *k : kShapingKeys)
        if (s == Symbol(k)) return true;
    return false;
}

bool IsTopKey(Symbol s) {
    for (const char *k : kTopKeys)
        if (s == Symbol(k)) return true;
    return IsShapingKey(s);
}

// Node 0 a symbol, every other node an array whose tag is allowed.
void Validate(DataArray *d, bool (*allowed)(Symbol)) {
    ORV_CHECK_TEXT(d->Type(0) == kDataSymbol, "d->Type(0) == kDataSymbol");
    for (int i = 1; i < d->Size(); i++) {
        DataArray *tag = d->Type(i) == kDataArray ? d->Array(i) : nullptr;
        Symbol name = tag && tag->Size() > 0 && tag->Type(0) == kDataSymbol ? tag->Sym(0) : Symbol();
        if (!tag || !allowed(name)) {
            String what;
            d->Node(i).Print(what, true, true);
            ORV_FAIL("MidiParser: Unknown recognized tag %s in %s line %d", tag ? name.Str() : what.c_str(), d->File(),
                     d->Line());
        }
    }
}

bool IsMappingKey(Symbol s) { return s == Symbol("events") || IsShapingKey(s); }

float Clamp(float v, float lo, float hi) {
    if (v > hi) return hi;
    if (v < lo) return lo;
    return v;
}

// The text inside the brackets of "[...]" (after the opening one), to the closing one or the end.
std::string BracketContent(const char *text, bool &closed) {
    const char *open = strchr(text, '[');
    // Text without an opening bracket is read from its start. OnText relies on this for maps:
    // "[map easy]" arrives here as "easy]" and gives "easy".
    const char *p = open ? open + 1 : text;
    const char *close = strchr(p, ']');
    closed = close != nullptr;
    return close ? std::string(p, close) : std::string(p);
}

// Sets a script variable for the life of the scope.
class VarScope {
public:
    VarScope(const char *name, const DataNode &value) : mVar(DataVariable(Symbol(name))), mOld(*mVar) {
        *mVar = value;
    }
    ~VarScope() { *mVar = mOld; }

private:
    // Must stay declared before mOld, whose initializer reads through this pointer.
    DataNode *mVar;
    DataNode mOld;
};

}

DataArray *MidiParserMessage(int args) {
    static DataArray *sMessages[kMaxArgs + 1];
    if (!ORV_CHECK(args > -1 && args < 11)) return nullptr;
    // Two nodes more than the arguments: node 1 holds the message name, which Handle reads, and
    // the arguments start at node 2.
    if (!sMessages[args]) sMessages[args] = new DataArray(args + 2);
    return sMessages[args];
}

// With these defaults the upper limits have no practical effect, while the zero minimums still
// remove overlaps and negative lengths.
MidiParser::PostProcess::PostProcess()
    : zeroLength(false), startOffset(0), endOffset(0), minLength(0), maxLength(kFar), minGap(0), maxGap(kFar),
      idleLength(0), idleStartGap(0), idleEndGap(0), hasIdle(false) {}

// The previous times start far in the past, so the first event sees a huge distance to its
// predecessor.
MidiParser::MidiParser(int)
    : mEvents(new DataEventList), mMapEvents(nullptr), mData(nullptr), mMappings(nullptr), mInTrack(false),
      mInverted(false), mEval(false), mEnterPending(true), mType(kNoType), mCurMapping(nullptr),
      mCurEvents(nullptr), mPrevStart(-kFar), mPrevEnd(-kFar) {}

MidiParser::~MidiParser() {
    delete mEvents;
    delete mMapEvents;
    if (mData) mData->Release();
}

// Fixing the name here makes OnTrackList leave this parser alone. It has no definition, so Poll
// sends no enter events for it.
void MidiParser::SetGlobalEventParser() {
    mType = kEcho;
    mTrackName = "EVENTS";
}

// Reads into the current settings without resetting them, which lets SelectMapping read the
// definition first and a mapping on top. Callers that want a fresh start assign a new PostProcess
// beforehand.
void MidiParser::ReadPostProcess(DataArray *from) {
    if (!from) return;
    PostProcess &p = mPostProcess;
    from->FindData(Symbol("zero_length"), p.zeroLength, false);
    from->FindData(Symbol("start_offset"), p.startOffset, false);
    from->FindData(Symbol("end_offset"), p.endOffset, false);
    from->FindData(Symbol("min_length"), p.minLength, false);
    from->FindData(Symbol("max_length"), p.maxLength, false);
    from->FindData(Symbol("min_gap"), p.minGap, false);
    from->FindData(Symbol("max_gap"), p.maxGap, false);
    from->FindData(Symbol("idle_length"), p.idleLength, false);
    from->FindData(Symbol("idle_start_gap"), p.idleStartGap, false);
    from->FindData(Symbol("idle_end_gap"), p.idleEndGap, false);
    DataArray *idle = from->FindArray("idle_event", false);
    if (idle) {
        p.hasIdle = true;
        p.idleEvent = idle->Node(1);
    }
}

void MidiParser::SetData(DataArray *data) {
    // Taken before the old array is released, so passing the array already held does not free it.
    data->AddRef();
    if (mData) mData->Release();
    mData = data;
    Validate(data, IsTopKey);
    data->FindData(Symbol("eval"), mEval, false);
    data->FindData(Symbol("inverted"), mInverted, false);
    Symbol type = data->FindArray("type", true)->Sym(1);
    // In the order of the Type enum, because the index found is stored as the type.
    static const char *const kTypes[] = {"midi", "gem", "text", "echo"};
    mType = kNoType;
    for (int i = 0; i < 4; i++)
        if (type == Symbol(kTypes[i])) mType = i;
    if (mType == kNoType) ORV_FAIL("%s has no type", Name());
    // Notes and gems need mappings, so the lookup is a required one for those two types.
    mMappings = data->FindArray("mappings", mType == kMidi || mType == kGem);
    if (mMappings) {
        ORV_ASSERT_MSG(mType != kEcho, "Mappings cannot be used with echo");
        if (!mMapEvents) mMapEvents = new DataEventList;
        for (int i = 1; i < mMappings->Size(); i++) {
            DataArray *m = mMappings->Array(i);
            Validate(m, IsMappingKey);
            // Called only for its check that the mapping has events; the result is not used here.
            m->FindArray("events", true);
        }
    }
    mPostProcess = PostProcess();
    ReadPostProcess(data);
}

// The definition's order decides, not the song's: with candidates A and B and a song listing B
// before A, A is chosen. A name once set is kept.
void MidiParser::OnTrackList(std::vector<Symbol> &names) {
    if (!mTrackName.empty() || !mData) return;
    DataArray *candidates = mData->FindArray("track_name", true);
    for (int i = 1; i < candidates->Size(); i++) {
        Symbol s = candidates->ForceSym(i);
        for (Symbol n : names) {
            if (n == s) {
                mTrackName = s.Str();
                return;
            }
        }
    }
}

void MidiParser::OnText(int tick, const char *text, int metaType) {
    // Meta type 3 is a MIDI track name. It switches this parser on or off for what follows, so
    // notes and texts before a matching name are ignored.
    if (metaType == 3) {
        mInTrack = !mTrackName.empty() && mTrackName == text;
        return;
    }
    if (metaType != 1 || !mInTrack || text[0] != '[') return;
    float beat = tick / kTicksPerBeat;
    // Map texts steer the mapping and are not events themselves. The list for them exists only
    // when there are mappings; without any, such a text is treated like other bracketed text.
    if (strncmp(text, "[map ", 5) == 0 && mMappings) {
        bool closed;
        std::string name = BracketContent(text + 5, closed);
        mMapEvents->AddEvent(DataEvent(beat, beat, DataNode(Symbol(name.c_str()))));
        return;
    }
    if (mType != kText && mType != kEcho) return;
    bool closed;
    std::string content = BracketContent(text, closed);
    // Only a notice: the text up to its end is still used as the event.
    if (!closed) ORV_NOTIFY("event \"%s\" is missing right bracket", text);
    // A text event carries the bracket content as a symbol, while AddEcho takes the whole text and
    // strips the brackets itself.
    if (mType == kText) AddEvent(DataEvent(beat, beat, DataNode(Symbol(content.c_str()))));
    else AddEcho(text, beat, beat);
}

void MidiParser::ParseNote(int startTick, int endTick, int note) {
    if (mType != kMidi || !mInTrack) return;
    AddEvent(DataEvent(startTick / kTicksPerBeat, endTick / kTicksPerBeat, DataNode(note)));
}

// Keeps the current mapping, or starts with the first, unless a map event is due. A map name that
// is not found gives a notice and changes nothing. With no mapping at all mCurEvents stays null
// and AddEvent drops the event.
void MidiParser::SelectMapping(float start) {
    DataArray *selected = mCurMapping;
    if (!selected && mMappings && mMappings->Size() > 1) selected = mMappings->Array(1);
    const DataEvent *map = mMapEvents ? mMapEvents->NextEvent(start) : nullptr;
    if (map) {
        DataArray *named = mMappings->FindArray(map->value.Sym(), false);
        if (named) selected = named;
        else ORV_NOTIFY("MidiParser %s: track %s, beat %.1f: no mapping %s", Name(), mTrackName.c_str(), map->start,
                        map->value.Sym());
    }
    if (!selected || selected == mCurMapping) return;
    mCurMapping = selected;
    mCurEvents = selected->FindArray("events", true);
    // Rebuilt from the defaults, then the definition, then the mapping, so nothing set by the
    // mapping in use before carries over.
    mPostProcess = PostProcess();
    ReadPostProcess(mData);
    ReadPostProcess(selected);
}

// Node 0 of a line is the pattern and node 1 its value. A pattern type that does not suit the
// parser's type falls through to the notice and does not match.
bool MidiParser::Matches(DataArray *line, const DataNode &value) {
    const DataNode &match = line->Node(0);
    DataType t = match.Type();
    if (mType == kMidi) {
        int note = value.Int();
        if (t == kDataInt) return match.Int() == note;
        if (t == kDataArray) {
            DataArray *range = match.Array();
            // The upper bound is excluded: (60 64) matches notes 60 to 63.
            return range->Size() >= 2 && range->Int(0) <= note && note < range->Int(1);
        }
    } else if (mType == kGem) {
        int slots = value.Int();
        // Matches any gem with a single slot. AddEvent takes the first line that matches, so lines
        // for particular slots must come before this one.
        if (t == kDataSymbol && match.Sym() == Symbol("default")) return GemNumSlots(slots) == 1;
        if (t == kDataInt) {
            int n = match.Int();
            // Slot n is bit n - 1 and must be the gem's only slot: 3 matches the mask 4 but not 5.
            // The limit of 31 keeps the shift within a positive int.
            return n >= 1 && n <= 31 && slots == 1 << (n - 1);
        }
        if (t == kDataArray) {
            DataArray *list = match.Array();
            // Each listed slot must be in the gem, and others may be too: (1 3) matches the masks
            // 5 and 7 but not 4. An empty list matches every gem.
            for (int i = 0; i < list->Size(); i++) {
                int n = list->Int(i);
                if (n < 1 || n > 31 || !(slots & (1 << (n - 1)))) return false;
            }
            return true;
        }
    } else if (mType == kText) {
        if (t == kDataSymbol) return match.Sym() == value.Sym();
    }
    ORV_NOTIFY("Bad type in %s line %d", line->File(), line->Line());
    return false;
}

DataNode MidiParser::EvalValue(DataArray *line, const DataEvent &event) {
    // The variables hold distances in beats, not positions. For an event from 8 to 9 after one
    // from 6 to 7, length is 1, prev_start is 2 and prev_end is 1. They last until the line's
    // value has been evaluated.
    VarScope length("mp.length", DataNode(event.end - event.start));
    VarScope prevStart("mp.prev_start", DataNode(event.start - mPrevStart));
    VarScope prevEnd("mp.prev_end", DataNode(event.start - mPrevEnd));
    DataNode v = line->Node(1).Evaluate();
    return v;
}

void MidiParser::AppendShaped(float start, float end, const DataNode &value) {
    const PostProcess &p = mPostProcess;
    float s = start + p.startOffset;
    // With zero_length the end follows the shifted start; otherwise start_offset does not move it.
    // An event from 4 to 6 with a start offset of -0.5 runs from 3.5 to 6, or to 3.5 with
    // zero_length.
    float e = (p.zeroLength ? s : end) + p.endOffset;
    std::vector<DataEvent> &events = mEvents->mEvents;
    DataEvent *prev = events.empty() ? nullptr : &events.back();
    if (p.hasIdle) {
        // Before the first event the idle span reaches back to the far past. Between events it is
        // what the two gaps leave: a previous end of 4, a start of 10 and gaps of 1 give an idle
        // event from 5 to 9, if idle_length is at most 4.
        float idleStart = (prev ? prev->end : -kFar) + p.idleStartGap;
        float idleEnd = s - p.idleEndGap;
        if (idleEnd - idleStart >= p.idleLength) {
            // The previous event is adjusted before AddEvent, because prev points into the vector
            // and growth can move its elements. Clearing prev afterwards also skips the gap step
            // below, which would measure to the new event instead of the idle one.
            if (prev) prev->end = idleStart - Clamp(idleStart - prev->end, p.minGap, p.maxGap);
            mEvents->AddEvent(DataEvent(idleStart, idleEnd, p.idleEvent));
            prev = nullptr;
        }
    }
    // Moves the previous end so that the gap falls within the limits. By default an end of 5
    // before a start of 4 becomes 4; with max_gap 0.25 an end of 3 stretches to 3.75. The length
    // limits are not applied to it again.
    if (prev) prev->end = s - Clamp(s - prev->end, p.minGap, p.maxGap);
    mEvents->AddEvent(DataEvent(s, s + Clamp(e - s, p.minLength, p.maxLength), value));
}

void MidiParser::AddEvent(const DataEvent &event) {
    ORV_ASSERT(mType != kEcho);
    if (mType == kEcho) return;
    SelectMapping(event.start);
    if (!mCurEvents) return;
    DataArray *line = nullptr;
    // Node 0 is the "events" tag. The first matching line wins, so the order of lines matters.
    for (int i = 1; i < mCurEvents->Size(); i++) {
        DataArray *l = mCurEvents->Array(i);
        if (l->Size() >= 2 && Matches(l, event.value)) {
            line = l;
            break;
        }
    }
    if (!line) return;
    DataNode value = EvalValue(line, event);
    if (mEval) {
        ORV_ASSERT(value.Type() == kDataArray);
        if (value.Type() != kDataArray) return;
    } else if (value.Type() == kDataArray) {
        // Without eval an array is a list of choices and one is picked at random. To send a
        // message with arguments, the choice must itself be an array.
        DataArray *choices = value.Array();
        if (choices->Size() == 0) return;
        // Copied out first, since value may be what holds the array the choice sits in.
        DataNode chosen = choices->Node(RandomInt(0, choices->Size()));
        value = chosen;
    }
    AppendShaped(event.start, event.end, value);
    // The unshaped times are kept, so script variables measure the song's own spacing. Events that
    // matched no line do not count as previous.
    mPrevStart = event.start;
    mPrevEnd = event.end;
    mPrevValue = event.value;
}

void MidiParser::AddEcho(const char *text, float start, float end) {
    ORV_ASSERT(mType == kEcho);
    bool closed;
    std::string content = BracketContent(text, closed);
    DataArray *parsed = nullptr;
    std::string err;
    if (!DebugTry([&] { parsed = DataReadString(content.c_str()); }, &err) || !parsed) {
        // The song's own text: a bad event is left out, the song goes on.
        ORV_NOTIFY("MidiParser: %s, track %s, beat %.1f, event \"%s\" has bad format: %s", mFileName.c_str(),
                   mTrackName.c_str(), start, text, err.c_str());
        return;
    }
    const PostProcess &p = mPostProcess;
    // Only the offsets and zero_length apply to echo events; gaps, length limits and idle events
    // do not.
    float s = start + p.startOffset;
    float e = (p.zeroLength ? s : end) + p.endOffset;
    mEvents->AddEvent(DataEvent(s, e, DataNode(parsed, kDataArray)));
    parsed->Release();
}

void MidiParser::Notice(const char *what, float beat, const char *error) {
    String text(what);
    ORV_NOTIFY("MidiParser: %s, track %s, tick %d, %s: %s", mFileName.c_str(), mTrackName.c_str(),
               (int)(beat * kTicksPerBeat), text.c_str(), error ? error : "");
}

void MidiParser::ParseGems(GameGemDB *db) {
    // Gems are added only for a gem parser whose track was found, but the steps after this block
    // run for the other types as well.
    if (mType == kGem && db && !mTrackName.empty()) {
        int track = db->TrackNamed(Symbol(mTrackName.c_str()));
        if (track >= 0 && db->HasTrack(track)) {
            const GameGemList *gems = db->GetGemList(track);
            for (const GameGem &g : gems->mGems) {
                float start = g.GetTick() / kTicksPerBeat;
                AddEvent(DataEvent(start, start + g.DurationTicks() / kTicksPerBeat, DataNode(g.GetSlots())));
            }
        }
    }
    std::vector<DataEvent> &events = mEvents->mEvents;
    const PostProcess &p = mPostProcess;
    if (mType != kEcho && !events.empty() && p.hasIdle) {
        // Fills the time after the last event with an idle one that has no practical end, so
        // idle_length is not checked. The reference to the last event is used only before
        // AddEvent, which may move the elements.
        DataEvent &last = events.back();
        float idleStart = last.end + p.idleStartGap;
        last.end = idleStart - Clamp(p.idleStartGap, p.minGap, p.maxGap);
        mEvents->AddEvent(DataEvent(idleStart, kFar, p.idleEvent));
    }
    if (mInverted) {
        float prevEnd = -kFar;
        for (DataEvent &e : events) {
            float end = e.end;
            e.start = prevEnd;
            prevEnd = end;
        }
    }
    delete mMapEvents;
    mMapEvents = nullptr;
}

void MidiParser::FinishLoad() { mEvents->Compact(); }

// Puts the position on the first event starting at or after the beat: one exactly on it is still
// sent, earlier ones are skipped. Enter events will be sent again on the next Poll.
void MidiParser::Reset(float beat) {
    const std::vector<DataEvent> &events = mEvents->mEvents;
    int i = 0;
    while (i < (int)events.size() && events[i].start < beat) i++;
    mEvents->SetCurIndex(i);
    mEnterPending = true;
}

void MidiParser::SendArray(DataArray *a) {
    // Node 0 is the message name, so (play 3 4) has two arguments and fills nodes 1 to 3 of the
    // message. An empty array, or one with more than ten arguments, is not sent.
    int args = a->Size() - 1;
    if (args < 0) return;
    DataArray *msg = MidiParserMessage(args);
    if (!msg) return;
    for (int i = 0; i < a->Size(); i++) msg->Node(i + 1) = a->Node(i);
    Handle(msg, false);
    // The reused array must not keep the values alive.
    for (int i = 0; i < msg->Size(); i++) msg->Node(i) = DataNode();
}

void MidiParser::SendEnterEvents() {
    DataArray *enter = mData->FindArray("enter_events", false);
    if (!enter) return;
    for (int i = 1; i < enter->Size(); i++) {
        const DataNode &n = enter->Node(i);
        if (mEval) {
            n.Evaluate();
        } else if (n.Type() == kDataArray) {
            SendArray(n.Array());
        }
    }
}

void MidiParser::Send(const DataEvent &e) {
    if (mEval) {
        DataArray *script = e.value.Type() == kDataArray ? e.value.Array() : nullptr;
        if (script) script->ExecuteScript(0, this, nullptr, 0);
        return;
    }
    if (e.value.Type() == kDataArray) {
        SendArray(e.value.Array());
        return;
    }
    // A plain value goes out as a midi_parser message with the value, start beat and end beat in
    // nodes 2 to 4.
    static DataArray *sMsg = new DataArray(7);
    sMsg->Node(1) = DataNode(Symbol("midi_parser"));
    sMsg->Node(2) = e.value;
    sMsg->Node(3) = DataNode(e.start);
    sMsg->Node(4) = DataNode(e.end);
    Handle(sMsg, false);
    sMsg->Node(2) = DataNode();
}

void MidiParser::Poll(float beat) {
    if (mEnterPending && mData) {
        // Cleared before sending, so enter events that fail are reported once and not tried again
        // on each poll.
        mEnterPending = false;
        std::string err;
        if (!DebugTry([&] { SendEnterEvents(); }, &err)) Notice("enter_events failed", beat, err.c_str());
    }
    // At most one event goes out per call, so events that share a beat are sent on successive
    // polls.
    const DataEvent *e = mEvents->NextEvent(beat);
    if (!e) return;
    // Copied: a sink may reset the list.
    DataEvent event = *e;
    std::string err;
    if (!DebugTry([&] { Send(event); }, &err)) {
        String what;
        event.value.Print(what, true, true);
        Notice(MakeString("event \"%s\" failed", what.c_str()), event.start, err.c_str());
    }
}

// Answers three queries itself and leaves the rest to MsgSource. Events are sent through here too,
// so one named like a query is answered here and does not reach the sinks.
DataNode MidiParser::Handle(DataArray *msg, bool warn) {
    static Symbol debugDraw("debug_draw"), numEvents("num_events"), nextEventBeat("next_event_beat");
    Symbol m = msg->Sym(1);
    if (m == debugDraw) return DataNode(DisplayEvents(mEvents, msg->Float(2), msg->Float(3)));
    if (m == numEvents) return DataNode(mEvents->Size());
    if (m == nextEventBeat) return DataNode(mEvents->NextEventTime());
    return MsgSource::Handle(msg, warn);
}
