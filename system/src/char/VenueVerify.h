#pragma once
// The venue verifier (debug configuration only): an object an artist drops into a venue's scene
// directory. It stands a character beside a waypoint, poses it frame by frame through a clip
// and traces both ankles and the guitar against the venue, keeping a numbered report of every
// hit. Picking a report puts the character back there and plays the clip; batch commands sweep
// every clip, every waypoint and every character file the object's type lists.
#ifdef ORV_DEBUG
#include "math/Vec.h"
#include "obj/Object.h"
#include "obj/ObjRef_p.h"
#include "utl/Str.h"
#include "utl/Symbol.h"
#include <vector>

class Character;
class CharClip;
class CharClipSet;
class DataArray;
class DataNode;
class RndGraph;
class Waypoint;

class VenueVerify : public Orv::Object {
    ORV_DECLARE_OBJECT(VenueVerify)
public:
    static const int REV = 1;
    static const int kNameSize = 32;
    static const int kFileSize = 256;

    // One hit; held in memory only. The waypoint is held counted, so a report outlives its
    // waypoint safely and a later pick restores none.
    struct Report {
        explicit Report(Orv::Object *owner) : mWaypoint(owner) {}
        char mCharName[kNameSize];
        char mCharFile[kFileSize];
        char mClipName[kNameSize];
        ObjPtr<Waypoint> mWaypoint;
        Symbol mPosition;
        Vector3 mPoint;
    };

    VenueVerify();
    ~VenueVerify() override;

    DataNode Handle(DataArray *msg, bool warn) override;
    bool SyncProperty(DataArray *path, DataNode &val, PropOp op) override;
    void Save(BinStream &s) override;
    void Copy(const Orv::Object *from, Orv::CopyType type) override;
    void Load(BinStream &s) override;
    void SetTypeDef(DataArray *def) override;

    void SyncChar();
    void SyncWaypoint();
    bool ValidState();
    void Demonstrate();
    void Collide();
    void AddReport(const Vector3 &point);
    void PickReport(const char *text);
    void ClearReport();
    CharClipSet *Clips();
    bool ValidWaypoint(Waypoint *w);
    bool ValidClip(CharClip *c);
    void TestClips();
    void TestWaypoints();
    void TestChars();
    void SyncMode();

    DataNode OnVenueName(DataArray *msg);
    DataNode OnListClips(DataArray *msg);
    DataNode OnListWaypoints(DataArray *msg);
    DataNode OnListReport(DataArray *msg);

    const std::vector<Report> &Reports() const { return mReports; }
    RndGraph *Graph() const { return mGraph; }
    Character *GetCharacter() const { return mCharacter; }
    Waypoint *GetWaypoint() const { return mWaypoint; }
    CharClip *Clip() const { return mClip; }
    Symbol Position() const { return mPosition; }
    const String &CharFile() const { return mCharFile; }
    const String &PickedReport() const { return mPickedReport; }
    Symbol Mode() const { return mMode; }

    // Copies text into a field of size bytes, cut to fit and always terminated.
    static void CopyField(char *to, int size, const char *text);
    // The name of the folder that holds path's file; empty without a separator.
    static void FolderName(const char *path, char *out, int size);

private:
    bool SendSelf(DataArray *msg, bool &answered);

    std::vector<Report> mReports;
    RndGraph *mGraph;
    ObjPtr<Character> mCharacter;
    String mCharFile;
    ObjPtr<Waypoint> mWaypoint;
    Symbol mPosition;
    ObjPtr<CharClip> mClip;
    String mPickedReport;
    int mWorldLines;
    int mMoveCamera;
    Symbol mMode;
};
#endif
