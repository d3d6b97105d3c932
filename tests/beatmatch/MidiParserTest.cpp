// MIDI event parsers: matching notes, gems and texts, shaping the events, map switches, idle
// events, playback at the right beats, and song text that is bad or fails.
#include "BeatMatchTestSupport.h"
#include "beatmatch/MidiParser.h"
#include "obj/Msg.h"

namespace {

// Keeps every message it gets as text.
class Listener : public virtual Orv::Object {
public:
    // Joins nodes 1 onward with single spaces, so a two-part event such as section intro is kept
    // as one string. Node 0 is left out, which is why the expected texts below start straight at
    // the event's own words.
    virtual DataNode Handle(DataArray *msg, bool warn) {
        String s;
        for (int i = 1; i < msg->Size(); i++) {
            if (i > 1) s += " ";
            msg->Node(i).Print(s, false, true);
        }
        // The string is copied, so the kept text does not depend on s or on the message after this
        // call returns.
        mGot.push_back(s.c_str());
        return DataNode(0);
    }
    std::vector<std::string> mGot;
};

// One line per event as start-end value, in beats. %g drops trailing zeros, so 1.0 reads 1, and
// the open ends of idle and inverted events show up as -1e+30 and 1e+30.
std::vector<std::string> EventLines(const MidiParser *p) {
    std::vector<std::string> lines;
    for (const DataEvent &e : p->Events()->mEvents) {
        String v;
        e.value.Print(v, false, true);
        lines.push_back(std::string(MakeString("%g-%g %s", e.start, e.end, v.c_str())));
    }
    return lines;
}

}

class MidiParserTest : public BeatMatchTest {
protected:
    // A parser of the definition, reading track "T".
    MidiParser *Parser(const char *def) {
        // Parse gives an array of the top-level lists; the definition is the first of them, and
        // its own first symbol is the parser's name.
        DataArray *d = Parse(def)->Array(0);
        MidiParser *p = new MidiParser(0);
        // The parser is registered under the definition's name before SetData reads the rest of
        // it.
        p->SetName(d->Sym(0).Str(), ObjectDir::sMainDir);
        p->SetData(d);
        // The order here stands in for a song load: first the list of track names, then the track
        // name text for index 0. Text type 3 is the MIDI track-name event, and it matches the
        // (track_name T) of the definitions, so the notes that follow count as that track's.
        std::vector<Symbol> names = {"T"};
        p->OnTrackList(names);
        p->OnText(0, "T", 3);
        // The caller owns the parser and deletes it when done.
        return p;
    }
    // Beats become ticks at 480 to the beat, so a note from 1.25 to 2 is sent as ticks 600 to 960.
    // Notes have to be given in time order, together with any text sent between two calls.
    void Notes(MidiParser *p, const std::vector<std::pair<float, float>> &beats, int note = 60) {
        for (auto b : beats) p->ParseNote((int)(b.first * 480), (int)(b.second * 480), note);
    }
};

TEST_F(MidiParserTest, ShapesEventsWithGapsAndLengths) {
    struct Case {
        const char *what;
        // Options put into the definition beside the mappings; an empty string leaves the parser
        // at its defaults.
        const char *shaping;
        std::vector<std::pair<float, float>> notes;
        std::vector<std::string> events;
    };
    // How the numbers come about: the first overlapping note ends at 1.25 because the next starts
    // there. With max_gap 0.5 the pause before beat 3 may last only half a beat, so the first
    // event is stretched to 2.5. With zero_length the end falls onto the shifted start, 1 + 0.5,
    // and end_offset then moves it to 1.75. The length limits stretch 1-1.25 to 1-2 and cut 4-8 to
    // 4-5.5.
    const Case cases[] = {
        {"overlap cut", "", {{1, 1.5f}, {1.25f, 2}}, {"1-1.25 a", "1.25-2 a"}},
        {"gap kept", "", {{1, 1.5f}, {3, 3.5f}}, {"1-1.5 a", "3-3.5 a"}},
        {"max gap", "(max_gap 0.5)", {{1, 1.2f}, {3, 3.1f}}, {"1-2.5 a", "3-3.1 a"}},
        {"offsets and zero length", "(zero_length 1) (start_offset 0.5) (end_offset 0.25)", {{1, 3}},
         {"1.5-1.75 a"}},
        {"min and max length", "(min_length 1) (max_length 1.5)", {{1, 1.25f}, {4, 8}}, {"1-2 a", "4-5.5 a"}},
        {"idle events", "(idle_event idle) (idle_length 2) (idle_start_gap 0.5) (idle_end_gap 0.25)",
         {{1, 2}, {3.5f, 4}, {8, 9}},
         {"-1e+30-0.75 idle", "1-2 a", "3.5-4 a", "4.5-7.75 idle", "8-9 a", "9.5-1e+30 idle"}},
    };
    for (const Case &c : cases) {
        MidiParser *p = Parser(MakeString("(anim (type midi) (track_name T) (mappings (m (events (60 a)))) %s)",
                                          c.shaping));
        // In the idle case these notes leave room before beat 1, after beat 9 and between 4 and 8,
        // where the idle event runs from 4 + 0.5 to 8 - 0.25. The pause from 2 to 3.5 is shorter
        // than the idle length of 2 and stays empty.
        Notes(p, c.notes);
        // Events are read only after this call. It gets no gem list, as a parser of type midi
        // makes its events from the notes.
        p->ParseGems(nullptr);
        EXPECT_EQ(EventLines(p), c.events) << c.what;
        delete p;
    }
}

TEST_F(MidiParserTest, InvertedEventsStartWhereThePreviousEnded) {
    // Each event ends where its note ends and begins where the event before it ended. The note
    // starts, 1 and 4, do not appear in the result at all, and the first event is open towards the
    // past.
    MidiParser *p = Parser("(anim (type midi) (track_name T) (inverted 1) (mappings (m (events (60 a)))))");
    Notes(p, {{1, 2}, {4, 5}});
    p->ParseGems(nullptr);
    EXPECT_EQ(EventLines(p), (std::vector<std::string>{"-1e+30-2 a", "2-5 a"}));
    delete p;
}

TEST_F(MidiParserTest, MatchesNotesRangesAndValues) {
    // An event's value may be an expression: $mp.length is the note's length in beats, so the
    // half-beat note 61 gives 1 + 0.5, printed as 1.50. In the pair (62 65) the upper end is not
    // included, so 64 matches and 65 does not.
    MidiParser *p = Parser("(anim (type midi) (track_name T)"
                           " (mappings (m (events (61 {+ 1 $mp.length}) ((62 65) (x y)) (70 ())))))");
    Notes(p, {{1, 1.5f}}, 61);
    Notes(p, {{2, 2.5f}}, 64);
    Notes(p, {{3, 3.5f}}, 65);
    Notes(p, {{4, 4.5f}}, 70);
    p->ParseGems(nullptr);
    std::vector<std::string> lines = EventLines(p);
    // Four notes went in and two events must come out; stopping here on a mismatch keeps the
    // indexing below within the list.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "1-1.5 1.50");
    // A choice from the array; an empty array drops the event, note 65 is outside the range.
    EXPECT_TRUE(lines[1] == "2-2.5 x" || lines[1] == "2-2.5 y") << lines[1];
    delete p;
}

TEST_F(MidiParserTest, GemParsersMatchSlots) {
    int t;
    // The masks are, in beat order from 1 to 4, one button, two, three, and the third button
    // alone. Mapping keys count buttons from 1, so mask 0x4 is key 3.
    SongWriter w;
    w.Tempo(0, 120);
    t = w.Part("PART GUITAR");
    w.Gem(t, 3, 480, 240, 0x1);
    w.Gem(t, 3, 960, 240, 0x3);
    w.Gem(t, 3, 1440, 240, 0x7);
    w.Gem(t, 3, 1920, 240, 0x4);
    UseConfig(R"((system (main_dir 64 4096)) (objects (Object (types)) (ObjectDir (types)))
        (beatmatcher (parser (hopo_threshold 170) (track_mapping (GUITAR guitar)))
           (midi_parsers
              (singles (type gem) (track_name "PART GUITAR") (mappings (m (events (default one)))))
              (pairs (type gem) (track_name "PART GUITAR") (mappings (m (events ((1 2) pair) (3 three))))))))");
    // The manager comes after UseConfig, whose midi_parsers list names the parsers, and before
    // Load, so that they are there to receive the song. They are then found by name in the main
    // directory.
    TheMidiParserMgr = new MidiParserMgr;
    std::unique_ptr<SongData> data = Load(w.Bytes(), "(guitar)");
    auto *singles = dynamic_cast<MidiParser *>(ObjectDir::sMainDir->FindObject("singles", false));
    auto *pairs = dynamic_cast<MidiParser *>(ObjectDir::sMainDir->FindObject("pairs", false));
    ASSERT_TRUE(singles && pairs);
    // The default entry takes the single gems at beats 1 and 4 and leaves both chords alone. A gem
    // of 240 ticks lasts half a beat.
    EXPECT_EQ(EventLines(singles), (std::vector<std::string>{"1-1.5 one", "4-4.5 one"}));
    // The chord at beat 3 holds buttons 1, 2 and 3 but gives one event only, that of the entry (1
    // 2). The lone first button at beat 1 matches neither entry.
    EXPECT_EQ(EventLines(pairs), (std::vector<std::string>{"2-2.5 pair", "3-3.5 pair", "4-4.5 three"}));
}

TEST_F(MidiParserTest, MapEventsSwitchMappingsAndTheirShaping) {
    MidiParser *p = Parser("(anim (type midi) (track_name T)"
                           " (mappings (plain (events (60 calm))) (verse (events (60 wild)) (start_offset 0.5) (end_offset 0.5))))");
    Notes(p, {{1, 1.5f}});
    // Text type 1 is a plain MIDI text event. The switch falls on the same tick as the note at
    // beat 4 and already applies to it; the note at beat 1 keeps the plain mapping. Both verse
    // offsets are half a beat, so 4-4.5 becomes 4.5-5.
    p->OnText(4 * 480, "[map verse]", 1);
    Notes(p, {{4, 4.5f}, {6, 6.5f}});
    p->ParseGems(nullptr);
    EXPECT_EQ(EventLines(p), (std::vector<std::string>{"1-1.5 calm", "4.5-5 wild", "6.5-7 wild"}));
    delete p;
}

TEST_F(MidiParserTest, DefinitionsAreChecked) {
    // Each definition breaks one rule: a tag that is not known, a type that is not known, no
    // mappings, and a mapping that has options but no events.
    EXPECT_FAILS_WITH(Parser("(bad (type midi) (track_name T) (colour red) (mappings (m (events))))"),
                      "MidiParser: Unknown recognized tag colour in");
    EXPECT_FAILS_WITH(Parser("(bad2 (type sound) (track_name T))"), "bad2 has no type");
    EXPECT_FAILS_WITH(Parser("(bad3 (type midi) (track_name T))"), "Couldn't find 'mappings'");
    EXPECT_FAILS_WITH(Parser("(bad4 (type gem) (track_name T) (mappings (m (min_gap 1))))"), "Couldn't find 'events'");
}

TEST_F(MidiParserTest, SongEventsPlayAtTheirBeatsOnePerPoll) {
    SongWriter w;
    w.Tempo(0, 120);
    w.Section(480, "intro");
    w.Section(1920, "verse_1");
    w.Text(w.Events(), 1920, "[crowd_cheer]");
    w.Text(w.Events(), 2400, "[lighting (strobe)");
    w.Text(w.Events(), 2880, "[end]");
    int t = w.Part("PART GUITAR");
    w.Gem(t, 3, 0, 100, 1);
    TheMidiParserMgr = new MidiParserMgr;
    Listener *listener = new Listener;
    listener->SetName("listener", ObjectDir::sMainDir);
    // Set up before Load so that notices given while the song loads are caught too.
    NoticeCatcher notices;
    std::unique_ptr<SongData> data = Load(w.Bytes(), "(guitar)");
    auto *events = dynamic_cast<MidiParser *>(ObjectDir::sMainDir->FindObject("events_parser", false));
    ASSERT_TRUE(events);
    events->AddSink(listener);
    // All five texts count: two sections, the cheer, the lighting with its missing bracket, and
    // the end.
    EXPECT_EQ(events->Handle(Message("num_events"), false).Int(), 5);
    TheMidiParserMgr->Reset(0);
    std::vector<std::string> heard;
    // Frames of a quarter beat each, from beat 0 to beat 7.
    for (int frame = 0; frame <= 28; frame++) {
        float tick = frame * 120.0f;
        // Cleared before each poll, so a message is labelled with the frame that sent it.
        listener->mGot.clear();
        TheMidiParserMgr->Poll(tick);
        for (const std::string &m : listener->mGot) heard.push_back(MakeString("%g %s", tick / 480, m.c_str()));
    }
    // The two events of beat 4 go out in consecutive frames.
    EXPECT_EQ(heard, (std::vector<std::string>{"1 section intro", "4 section verse_1", "4.25 crowd_cheer",
                                              "5 lighting ( 'strobe' )", "6 end"}));
    // The missing bracket was noticed.
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("event \"[lighting (strobe)\" is missing right bracket"), std::string::npos);
    // With nothing left to play, the next event lies at 1e30 beats.
    EXPECT_EQ(events->Handle(Message("next_event_beat"), false).Float(), 1e30f);
    // Back to beat 3: the verse is next.
    TheMidiParserMgr->Reset(3 * 480);
    EXPECT_EQ(events->Handle(Message("next_event_beat"), false).Float(), 4);
    delete listener;
}

TEST_F(MidiParserTest, BadOrFailingSongTextIsANotice) {
    SongWriter w;
    w.Tempo(0, 120);
    w.Text(w.Events(), 480, "[section (verse]");
    w.Text(w.Events(), 960, "[ok]");
    int t = w.Part("PART GUITAR");
    w.Gem(t, 3, 0, 100, 1);
    w.Text(t, 480, "[{no_such_function 1}]");
    // The cues parser has eval set, and its one text calls a function that does not exist. The
    // text is read during loading without complaint; the call fails only when the cue is played.
    UseConfig(R"((system (main_dir 64 4096)) (objects (Object (types)) (ObjectDir (types)))
        (beatmatcher (parser (hopo_threshold 170) (track_mapping (GUITAR guitar)))
           (midi_parsers (cues (type echo) (eval 1) (track_name "PART GUITAR")))))");
    TheMidiParserMgr = new MidiParserMgr;
    NoticeCatcher notices;
    std::unique_ptr<SongData> data = Load(w.Bytes(), "(guitar)");
    // So far only the malformed section text has been noticed, with its place given in beats.
    ASSERT_EQ(notices.Notices().size(), 1u);
    EXPECT_NE(notices.Notices()[0].find("MidiParser: song.mid, track EVENTS, beat 1.0, event \"[section (verse]\" "
                                        "has bad format"),
              std::string::npos)
        << notices.Notices()[0];
    TheMidiParserMgr->Reset(0);
    // The cue at tick 480 falls due in the poll of beat 1. The later polls bring no further
    // notice, so the failure is told once and play goes on.
    for (int beat = 0; beat < 4; beat++) TheMidiParserMgr->Poll(beat * 480.0f);
    ASSERT_EQ(notices.Notices().size(), 2u);
    EXPECT_NE(notices.Notices()[1].find("MidiParser: song.mid, track PART GUITAR, tick 480, event"),
              std::string::npos)
        << notices.Notices()[1];
}

TEST_F(MidiParserTest, DoubleNotesAreReportedForTheirTrack) {
    SongWriter w;
    w.Tempo(0, 120);
    int t = w.Part("ANIM");
    // Two note-ons (0x90) for key 40, then two note-offs (0x80). The second note-on, at tick 10,
    // finds the key already down and is reported at bar 1, beat 1, tick 010; the second note-off
    // finds it already released.
    w.Midi().AddMessage(t, 0, 0x90, 40, 100);
    w.Midi().AddMessage(t, 10, 0x90, 40, 100);
    w.Midi().AddMessage(t, 20, 0x80, 40, 0);
    w.Midi().AddMessage(t, 30, 0x80, 40, 0);
    TheMidiParserMgr = new MidiParserMgr;
    CaptureDebug capture;
    Load(w.Bytes(), "(guitar)");
    EXPECT_NE(capture.Text().find("NOTIFY: Track 2 (ANIM) at 1:1:010:Double note-on(40) (song.mid)"), std::string::npos)
        << capture.Text();
    EXPECT_NE(capture.Text().find("Double note-off(40)"), std::string::npos);
}
