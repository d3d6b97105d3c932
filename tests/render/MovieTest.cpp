/*
 * Exercises a movie object's settings through loading, saving, copying, property changes and
 * texture deletion. Most cases use a subclass that logs the virtual SetFile and SetTex calls, so a
 * test can compare both the final settings and the calls that led to them. Records are built in
 * memory revision by revision and fed to Load, or to PreLoad and PostLoad in that order. A
 * recording loader factory shows which files are queued during the first half of a load. The last
 * case leaves the logging subclass and reads the null renderer's own log.
 */
#include "RndTestSupport.h"
#include "obj/LoadMgr.h"
#include "render/Movie.h"
#include "render/Tex.h"
#include "utl/File.h"

namespace {

// What the base class is asked to do for a back end: each SetFile and SetTex as it comes.
class WatchedMovie : public RndMovie {
    ORV_NEWOBJECT(WatchedMovie)
public:
    void SetFile(const FilePath &file, bool stream) override {
        RndMovie::SetFile(file, stream);
        // The path is logged relative to the root, so expectations hold wherever the tests run.
        // The last character is the stream flag: a streamed file gives "file movies/a.pss 1".
        mCalls.push_back(std::string("file ") + FileRelativePath(FilePath::sRoot.c_str(), file.c_str()) + (stream ? " 1" : " 0"));
    }
    void SetTex(RndTex *tex) override {
        RndMovie::SetTex(tex);
        // A null texture is logged as "-", which lets a test tell a call that clears the texture
        // from no call at all.
        mCalls.push_back(std::string("tex ") + (tex ? tex->Name() : "-"));
    }
    std::vector<std::string> mCalls;
};

// The files loaders were asked for.
std::vector<std::string> &Queued() {
    static std::vector<std::string> sQueued;
    return sQueued;
}

// Notes the path and hands back no loader, so the test sees the request without any file being
// opened.
Loader *RecordLoader(const FilePath &file, bool) {
    Queued().push_back(file.c_str());
    return nullptr;
}

class MovieTest : public RndTest {
protected:
    void SetUp() override {
        RndTest::SetUp();
        TheLoadMgr.Init();
        TheLoadMgr.SetCacheMode(false);
        // Only this one path goes to the recorder; the records that name movies/other.pss leave no
        // trace in Queued.
        TheLoadMgr.RegisterFactory(FileMakePath(FilePath::sRoot.c_str(), "movies/intro.pss"), RecordLoader);
        // The list is a function static that outlives one test, so what an earlier test queued
        // must be dropped here.
        Queued().clear();
    }
    // A movie record of revision `rev` with what that revision holds.
    static void Record(Image &im, int rev, const char *file, const char *tex, int stream, int loop) {
        // The order of the writes is the record's layout, and the thresholds add up: revision 3
        // ends after the file name, 4 adds the texture, 5 the stream byte, 6 the loop byte, and 7
        // puts an object part in front.
        im.Int(rev);
        if (rev >= 7) im.ObjectPart();
        im.Int(RndAnimatable::ANIMATABLE_REV).Float(0).Int(0);
        im.Str(file);
        if (rev >= 4) im.Str(tex);
        if (rev >= 5) im.Byte((unsigned char)stream);
        if (rev >= 6) im.Byte((unsigned char)loop);
    }
};

TEST_F(MovieTest, RecordsOfEachRevisionLoadTheirSettings) {
    RndTex *tex = Make<RndTex>("screen.tex");
    struct Case {
        int rev;
        int stream;
        int loop;
        bool wantStream;
        bool wantLoop;
        bool wantTex;
    } cases[] = {
        {8, 0, 0, false, false, true}, {8, 1, 1, true, true, true}, {6, 1, 0, true, false, true},
        // Revision 5 loops exactly when it does not stream.
        {5, 1, 1, true, false, true}, {5, 0, 0, false, true, true},
        // Older ones keep the loop flag, and revision 3 has no texture.
        {4, 0, 0, false, true, true}, {3, 0, 0, false, true, false},
    };
    int i = 0;
    for (const Case &c : cases) {
        WatchedMovie *m = Make<WatchedMovie>(MakeString("m%d", i++));
        Image im;
        Record(im, c.rev, "movies/other.pss", "screen.tex", c.stream, c.loop);
        m->Load(im.Stream());
        // A field read under the wrong revision would leave bytes over or run short, even where
        // the settings happen to match.
        EXPECT_TRUE(im.AllRead()) << c.rev;
        EXPECT_EQ(m->Stream(), c.wantStream) << c.rev;
        EXPECT_EQ(m->Loop(), c.wantLoop) << c.rev << " " << c.stream;
        EXPECT_EQ(m->Tex(), c.wantTex ? tex : nullptr) << c.rev;
        // The back end is asked to open the movie once, at the end of the load.
        ASSERT_FALSE(m->mCalls.empty());
        EXPECT_EQ(m->mCalls.back(), std::string("file movies/other.pss ") + (c.wantStream ? "1" : "0"));
    }

    NoticeCatcher notices;
    WatchedMovie *m = Make<WatchedMovie>("newer");
    Image newer;
    // Only the revision and one more number follow, since the load must stop at the revision. The
    // movie then keeps its defaults, looping included, and opens nothing.
    newer.Int(RndMovie::MOVIE_REV + 1).Int(7);
    m->Load(newer.Stream());
    EXPECT_EQ(notices.Notices(), std::vector<std::string>{"Can't load new Movie"});
    EXPECT_TRUE(m->mCalls.empty());
    EXPECT_TRUE(m->Loop());
}

TEST_F(MovieTest, AWholeMovieStartsLoadingWhileTheSceneIsReadAndAStreamedOneDoesNot) {
    for (int stream : {0, 1}) {
        WatchedMovie *m = Make<WatchedMovie>(MakeString("m%d", stream));
        Image im;
        Record(im, 8, "movies/intro.pss", "", stream, 1);
        MemStream &s = im.Stream();
        // PreLoad and PostLoad share one stream, and the second carries on where the first
        // stopped, so nothing may rewind it in between.
        m->PreLoad(s);
        EXPECT_EQ(Queued().size(), stream ? 0u : 1u) << stream;
        // Opened only once the whole record is read.
        EXPECT_TRUE(m->mCalls.empty());
        m->PostLoad(s);
        EXPECT_TRUE(im.AllRead());
        // Emptied so that the streamed pass counts from zero and not from the request of the pass
        // before.
        Queued().clear();
    }
    EXPECT_TRUE(TheLoadMgr.Loaders().empty());
}

TEST_F(MovieTest, PropertiesGoThroughTheBackEndsOperations) {
    WatchedMovie *m = Make<WatchedMovie>("m");
    RndTex *tex = Make<RndTex>("t");
    EXPECT_TRUE(m->Loop());
    EXPECT_FALSE(m->Stream());
    m->SetProperty("movie_file", DataNode("movies/a.pss"));
    m->SetProperty("stream", DataNode(1));
    m->SetProperty("tex", DataNode(tex));
    m->SetProperty("loop", DataNode(0));
    // Four properties give three calls. Setting the stream flag sends the current file again with
    // the new flag, while the loop flag reaches neither SetFile nor SetTex.
    EXPECT_EQ(m->mCalls, (std::vector<std::string>{"file movies/a.pss 0", "file movies/a.pss 1", "tex t"}));
    EXPECT_EQ(m->Property("stream")->Int(), 1);
    EXPECT_EQ(m->Property("loop")->Int(), 0);
    EXPECT_FALSE(m->Loop());
    EXPECT_EQ(m->Property("tex")->GetObj(), tex);
    EXPECT_EQ(std::string(m->Property("movie_file")->Str()), FileMakePath(FilePath::sRoot.c_str(), "movies/a.pss"));
    // Anything not a texture is none.
    m->SetProperty("tex", DataNode(Make<RndMovie>("not_a_tex")));
    EXPECT_EQ(m->Tex(), nullptr);
}

TEST_F(MovieTest, ADeletedTextureLeavesTheMovieWithNoneThroughSetTex) {
    WatchedMovie *m = Make<WatchedMovie>("m");
    RndTex *tex = Make<RndTex>("t");
    m->SetTex(tex);
    // Drops the "tex t" entry, so that what is left can only come from the deletion.
    m->mCalls.clear();
    delete tex;
    EXPECT_EQ(m->Tex(), nullptr);
    EXPECT_EQ(m->mCalls, std::vector<std::string>{"tex -"});
}

TEST_F(MovieTest, CopySaveAndTheNullRenderersFrames) {
    RndTex *tex = Make<RndTex>("t");
    WatchedMovie *m = Make<WatchedMovie>("m");
    m->SetFile(FilePath(FilePath::sRoot.c_str(), "movies/a.pss"), true);
    m->SetLoop(false);
    m->SetTex(tex);
    WatchedMovie *c = Make<WatchedMovie>("c");
    c->Copy(m, Orv::kCopyFull);
    // The copy makes a single SetFile call that already carries the stream flag. The texture
    // arrives as well, but without a SetTex call.
    EXPECT_EQ(c->mCalls, std::vector<std::string>{"file movies/a.pss 1"});
    EXPECT_FALSE(c->Loop());
    EXPECT_EQ(c->Tex(), tex);

    RndMovie *back = RoundTrip<RndMovie>(m, "back");
    EXPECT_TRUE(back->Stream());
    EXPECT_FALSE(back->Loop());
    EXPECT_EQ(back->Tex(), tex);
    EXPECT_EQ(std::string(back->File().c_str()), std::string(m->File().c_str()));

    // The generic class name makes the null renderer's movie, which logs each frame it is given.
    Orv::Object *obj = Orv::Object::NewObject(Symbol("Movie"));
    obj->SetName("intro", Main());
    RndMovie *null = dynamic_cast<RndMovie *>(obj);
    ASSERT_TRUE(dynamic_cast<NullMovie *>(null));
    // Throws away what was logged while the objects were made, leaving just the two frames to
    // compare.
    TakeLog();
    null->SetFrame(3, 1);
    null->SetFrame(4.5f, 1);
    EXPECT_EQ(TakeLog(), (std::vector<std::string>{"movie \"intro\" 3", "movie \"intro\" 4.5"}));
}

}
