#pragma once
#include "obj/Msg.h"
#include "obj/Object.h"
#include "utl/Str.h"

// The career's save on the memory card in port 1: a directory (the "mc" section's base_dir)
// holding the icon files and "data", one fixed-size little-endian record. Save, load and
// format run their card work on the worker thread; each ends with a MemcardResultMsg sent to
// the UI. One request at a time.

const int kMCSaveSize = 138240;
// Free space a new save directory needs, shown as 235KB.
const int kMCSpaceNeeded = 240640;
const int kMCPadWarning = 1024;

// A valid save exists and the request did not allow overwriting it.
const int kMCSaveExists = -120;
// A format was asked of a card that already has a file system.
const int kMCAlreadyFormatted = -121;

class MemcardResultMsg : public Message {
public:
    MemcardResultMsg(int result, int freeBytes) : Message(Type(), DataNode(result), DataNode(freeBytes)) {}
    explicit MemcardResultMsg(DataArray *msg) : Message(msg) {}
    static Symbol Type() {
        static Symbol sType("memcard_result");
        return sType;
    }
    int GetResult() const { return mData->Int(2); }
    int GetFreeBytes() const { return mData->Int(3); }
    // "res:R free:F".
    String Describe() const;
};

// The script object "memcard".
class MemcardMgr : public Orv::Object {
    ORV_CLASSNAME(MemcardMgr)
public:
    MemcardMgr();
    virtual ~MemcardMgr();
    DataNode Handle(DataArray *msg, bool warn) override;
    static String GetRequiredSpaceString();
};

extern MemcardMgr *TheMemcardMgr;

void KTMCInit();
// Deletes the manager; a request still pending is finished first.
void KTMCTerminate();
// Reads the save directory's name, the icon description and the icon file.
void SetupMCIcon();
// Each starts a request; false, with a notice, while another is pending or with no sink.
bool KTMCSaveData(Orv::Object *sink, bool overwriteOK);
bool KTMCLoadData(Orv::Object *sink);
bool KTMCFormat(Orv::Object *sink);
bool KTMCRequestPending();
// What a load's completion does with the card's bytes (kMCSaveSize of them): reads them into
// TheCampaign; 0, or -105 for a damaged record (the career unchanged).
int KTMCReadSave(const char *bytes);
const char *GetSlotZeroName();
// 0 when a valid save is on the card, else the first failing code.
int KTMCCheckSaveGame();
// A card message's text: the token NAME_ps2 with {SLOT} and {REQ_SPACE} filled in.
String KTMCLocalize(const char *name);
