/*
 * Carries the career between the campaign and the memory card without blocking the main thread. A
 * request claims gSink through StartRequest, prepares the shared buffer and flags where it needs
 * them, and passes a work function and a done function to Queue. The work function does the card
 * calls and returns a code; the done function frees the claim and sends that code to the UI.
 * SetupMCIcon must have run before a save or load, because it fills in the directory name and icon
 * data that both use.
 */
#include "game/meta/MemcardMgr.h"
#include "game/meta/Campaign.h"
#include "obj/Data.h"
#include "obj/DataFile.h"
#include "obj/Locale.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "os/Debug.h"
#include "os/Joypad.h"
#include "os/MemCard.h"
#include "os/ThreadCall.h"
#include "ui/UIManager.h"
#include "utl/BufStream.h"
#include "utl/File.h"
#include "utl/MakeString.h"
#include <cstring>
#include <vector>

MemcardMgr *TheMemcardMgr = nullptr;

namespace {

const int kCard = 0;
const char kDataName[] = "data";
#ifdef ORV_DEBUG
const char kTitle[] = "KT2QZ Debug";
#else
const char kTitle[] = "KT2 Zentor";
#endif

// The worker reads these while a request is pending; the main thread changes them only when
// none is.
String gSaveDir;
String gIconName;
std::vector<char> gIconData;
sceMcIconSys gIconSys;
bool gIconTest = false;
// Non-null means a request is pending. The object itself is not called: results go to TheUI.
Orv::Object *gSink = nullptr;
bool gOverwriteOK = false;
std::vector<char> gBuffer;
// Carries the free space from SaveWork to SaveDone, which passes it on only with
// kMCNotEnoughSpace.
int gFreeBytes = 0;
// A save that ends without touching the card (all-access mode, a record too long for the
// file), and its result.
bool gSkipCard = false;
int gSkipResult = 0;

void SendResult(int result, int freeBytes) {
    MemcardResultMsg msg(result, freeBytes);
    TheUI.Handle(msg, false);
}

// Comes before any change to the shared state, since a pending worker may be reading it. After
// true, the caller must go on to Queue, or the claim stays and blocks later requests.
bool StartRequest(Orv::Object *sink, const char *what) {
    if (gSink || !sink) {
        ORV_NOTIFY("MemcardMgr: %s refused: %s\n", what, sink ? "a request is pending" : "no sink");
        return false;
    }
    gSink = sink;
    return true;
}

void EndRequest() {
    ORV_ASSERT_MSG(gSink, "gSink");
    gSink = nullptr;
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<char>().swap(gBuffer);
}

bool Queue(ThreadCallFunc *work, ThreadCallbackFunc *done) {
    if (ThreadCall(work, done)) return true;
    // The done function will not run for a call that was not accepted, so the claim is released
    // here. No result message is sent; the caller learns of it from the false.
    EndRequest();
    return false;
}

int ListSaveDir() { return MCGetDir(kCard, MakeString("%s/*", gSaveDir.c_str())); }

int ValidateSaveDir() { return MCValidatePSDir(gSaveDir.c_str(), gIconName.c_str(), (int)gIconData.size()); }

int SaveWork() {
    if (gSkipCard) return gSkipResult;
    int r = MCGetInfo(kCard, gFreeBytes);
    if (r) return r;
    r = ListSaveDir();
    // Only a missing card stops the save here. Any other code is left to the validations below,
    // which decide what has to be rebuilt.
    if (r == kMCNoCard) return r;
    bool dataValid = MCValidateFile(kDataName, kMCSaveSize) == kMCNoError;
    // Icon test mode counts the directory as not good, so the icon files are written again on each
    // save.
    bool good = ValidateSaveDir() == kMCNoError && dataValid && !gIconTest;
    if (!good) {
        const char *dir = gSaveDir.c_str();
        if (dataValid) {
            // The old save stays loadable until the new one replaces it: only its icon files
            // are written again.
            r = MCWritePSDirFiles(kCard, dir, gIconSys, gIconName.c_str(), gIconData.data(), (int)gIconData.size());
        } else {
            // The files go before the directory that holds them, and the free space is read again
            // afterwards because the deletion changes it.
            MCDeleteCurFiles(kCard, dir);
            MCRemoveDir(kCard, dir);
            r = MCGetInfo(kCard, gFreeBytes);
            if (r) return r;
            if (gFreeBytes < kMCSpaceNeeded) return kMCNotEnoughSpace;
            r = MCCreatePSDir(kCard, dir, gIconSys, gIconName.c_str(), gIconData.data(), (int)gIconData.size());
        }
        if (r) {
            // The card ran out despite the earlier figure, so that figure is not passed on; the UI
            // is told 0 bytes free.
            if (r == kMCNotEnoughSpace) gFreeBytes = 0;
            return r;
        }
    }
    if (!gOverwriteOK && good) return kMCSaveExists;
    r = MCWriteFile(kCard, MakeString("%s/%s", gSaveDir.c_str(), kDataName), gBuffer.data(), kMCSaveSize);
    if (r == kMCNotEnoughSpace) gFreeBytes = 0;
    return r;
}

void SaveDone(int result) {
    // The claim is released before the result goes out, so a handler that starts the next request
    // in answer is not refused.
    EndRequest();
    SendResult(result, result == kMCNotEnoughSpace ? gFreeBytes : 0);
}

int LoadWork() {
    int free = 0;
    int r = MCGetInfo(kCard, free);
    // A changed card is no obstacle to loading, whereas SaveWork stops at any nonzero code.
    if (r && r != kMCDifferentCard) return r;
    r = ListSaveDir();
    if (r == kMCNoCard) return r;
    r = ValidateSaveDir();
    if (r) return r;
    r = MCReadFile(kCard, MakeString("%s/%s", gSaveDir.c_str(), kDataName), gBuffer.data(), kMCSaveSize);
    return r == kMCFileError ? kMCCorruptFile : r;
}

void LoadDone(int result) {
    // The record is read into the campaign here, not on the worker, and before EndRequest, which
    // frees the buffer it is read from.
    if (result == kMCNoError) result = KTMCReadSave(gBuffer.data());
    EndRequest();
    SendResult(result, 0);
}

int FormatWork() {
    int free = 0;
    int r = MCGetInfo(kCard, free);
    // Only a card that reports no format is formatted; one with a file system gets
    // kMCAlreadyFormatted and keeps its contents.
    if (r == kMCNoFormat) return MCFormat(kCard);
    if (r == kMCNoError) return kMCAlreadyFormatted;
    return r;
}

void FormatDone(int result) {
    EndRequest();
    SendResult(result, 0);
}

// The icon test mode's reload: config/mc.dta's nodes over the "mc" section's.
void ReloadIconConfig() {
    TheDebug << "Reloading Icon data...\n";
    DataArray *file = DataReadFile("config/mc.dta");
    if (!file) return;
    DataArray *mc = SystemConfig(Symbol("mc"));
    // Node 0 of the section is its key, so the file's node 0 replaces node 1, and so on. The match
    // is by position: the file must keep the section's order, and nodes beyond the shorter of the
    // two are ignored.
    for (int i = 0; i < file->Size() && i + 1 < mc->Size(); i++) mc->Node(i + 1) = file->Node(i);
    file->Release();
    SetupMCIcon();
}

} // namespace

String MemcardResultMsg::Describe() const { return MakeString("res:%d free:%d", GetResult(), GetFreeBytes()); }

MemcardMgr::MemcardMgr() { SetName("memcard", ObjectDir::sMainDir); }

MemcardMgr::~MemcardMgr() {
    // The global is cleared only when it points at this object, so deleting another instance
    // leaves it alone.
    if (TheMemcardMgr == this) TheMemcardMgr = nullptr;
}

// This is kMCSpaceNeeded / 1024 (240640 / 1024 = 235) written out by hand; change the two
// together.
String MemcardMgr::GetRequiredSpaceString() { return MakeString("%dKB", 235); }

DataNode MemcardMgr::Handle(DataArray *msg, bool warn) {
    static Symbol load_data("load_data"), save_data("save_data"), format("format"), slot("slot"),
        space_needed("space_needed"), space_available("space_available"), get_info("get_info"),
        check_save_game("check_save_game"), localize("localize");
    Symbol m = msg->Sym(1);
    if (m == load_data) {
        // The script gets 0 whether or not the request started; the outcome of the card work
        // arrives later as a memcard_result message.
        KTMCLoadData(msg->GetObj(2));
        return DataNode(0);
    }
    if (m == save_data) {
        KTMCSaveData(msg->GetObj(2), msg->Int(3) > 0);
        return DataNode(0);
    }
    if (m == format) {
        KTMCFormat(msg->GetObj(2));
        return DataNode(0);
    }
    if (m == slot) return DataNode(GetSlotZeroName());
    if (m == space_needed) return DataNode(kMCSpaceNeeded);
    if (m == space_available || m == get_info) {
        // The card's functions wait on the card: none while the worker has it.
        if (gSink) return DataNode(m == get_info ? kMCNoCard : 0);
        int free = 0;
        int r = MCGetInfo(kCard, free);
        if (m == get_info) return DataNode(r);
        return DataNode(r == kMCNoError ? free : 0);
    }
    if (m == check_save_game) return DataNode(KTMCCheckSaveGame());
    if (m == localize) return DataNode(KTMCLocalize(msg->Str(2)));
    return Orv::Object::Handle(msg, warn);
}

void KTMCInit() {
    ORV_ASSERT_MSG(!TheMemcardMgr, "!TheMemcardMgr");
    if (TheMemcardMgr) return;
    TheMemcardMgr = new MemcardMgr;
    MCSetMtapConfig(false, false);
    SetupMCIcon();
    SystemConfig(Symbol("mc"))->FindData(Symbol("testing"), gIconTest, true);
}

// The wait comes first because the worker reads the buffer and the other globals that are released
// below. Clearing gSink afterwards covers a claim whose call is no longer pending.
void KTMCTerminate() {
    while (gSink && ThreadCallPending()) ThreadCallPoll();
    gSink = nullptr;
    std::vector<char>().swap(gBuffer);
    delete TheMemcardMgr;
    TheMemcardMgr = nullptr;
}

// Replaces data the worker reads during a save, so it may run only while no request is pending.
void SetupMCIcon() {
    DataArray *mc = SystemConfig(Symbol("mc"));
    const char *dir = "";
    mc->FindData(Symbol("base_dir"), dir, true);
    gSaveDir = dir;
    DataArray *icon = mc->FindArray(Symbol("ps2_icon"), true);
    MCInitPS2IconData(gIconSys, icon);
    MCSetPS2IconTitle(gIconSys, kTitle, (int)strlen(kTitle));
    const char *file = "";
    icon->FindData(Symbol("file"), file, true);
    gIconName = file;
    File *f = NewFile(MakeString("mc/%s", file), FILE_OPEN_READ);
    if (!f) ORV_FAIL("No memory card icon found - your working directory probably got blown away in msdev");
    int size = f->Size();
    // An empty file leaves the icon data empty and skips the read.
    gIconData.assign(size > 0 ? (size_t)size : 0, 0);
    if (size > 0 && f->Read(gIconData.data(), size) != size) {
        delete f;
        ORV_FAIL("mc/%s: its %d bytes could not be read", file, size);
    }
    delete f;
}

bool KTMCRequestPending() { return gSink != nullptr; }

bool KTMCSaveData(Orv::Object *sink, bool overwriteOK) {
    // The reload happens before the claim, so it needs its own check that no request is pending.
    if (gIconTest && !gSink) ReloadIconConfig();
    if (!StartRequest(sink, "save")) return false;
    gOverwriteOK = overwriteOK;
    // Zeros read as a version too old to load: an all-access save would hold no record.
    gBuffer.assign(kMCSaveSize, 0);
    BufStream s(gBuffer.data(), kMCSaveSize, true);
    if (TheCampaign) TheCampaign->Save(s);
    printf("MemcardMgr: saving %d bytes\n", s.Tell());
    // With 138240 bytes in all, a record longer than 137216 leaves less than 1024 and gives the
    // notice.
    if (kMCSaveSize - s.Tell() < kMCPadWarning) ORV_NOTIFY("MemcardMgr: pad is only %d bytes\n", kMCSaveSize - s.Tell());
    // Neither an empty record over the player's save nor a record cut short.
    gSkipCard = !TheCampaign || TheCampaign->AllAccess() || s.Fail();
    // With no campaign or in all-access mode the request reports success although nothing is
    // written; a record that did not fit reports kMCFailed.
    gSkipResult = gSkipCard && s.Fail() ? kMCFailed : kMCNoError;
    return Queue(SaveWork, SaveDone);
}

bool KTMCLoadData(Orv::Object *sink) {
    if (!StartRequest(sink, "load")) return false;
    gBuffer.assign(kMCSaveSize, 0);
    return Queue(LoadWork, LoadDone);
}

bool KTMCFormat(Orv::Object *sink) {
    if (!StartRequest(sink, "format")) return false;
    return Queue(FormatWork, FormatDone);
}

int KTMCReadSave(const char *bytes) {
    BufStream s(const_cast<char *>(bytes), kMCSaveSize, true);
    // Having no campaign to read into is also answered with kMCCorruptFile.
    return TheCampaign && TheCampaign->LoadRecord(s) ? kMCNoError : kMCCorruptFile;
}

const char *GetSlotZeroName() { return MtapIsConnected() ? "1-A" : "1"; }

int KTMCCheckSaveGame() {
    // The card calls below run on the caller's thread and overwrite gFreeBytes, which a pending
    // save also uses.
    if (gSink) return kMCNoCard;
    int r = MCGetInfo(kCard, gFreeBytes);
    if (r) return r;
    r = ListSaveDir();
    if (r == kMCNoCard) return r;
    r = ValidateSaveDir();
    if (r) return r;
    return MCValidateFile(kDataName, kMCSaveSize);
}

String KTMCLocalize(const char *name) {
    String token = MakeString("%s_%s", name, "ps2");
    const char *text = TheLocale.Localize(Symbol(token.c_str()), false);
    if (!text) {
        TheDebug << MakeString("Please add %s to ui/eng/locale.dta\n", token.c_str());
        // From here text points into token's storage, so token must stay unchanged until the loop
        // below ends.
        text = token.c_str();
    }
    String out;
    static const char kSlot[] = "{SLOT}", kSpace[] = "{REQ_SPACE}";
    for (const char *p = text; *p;) {
        // The counts 6 and 11 are the lengths of the two markers and must change with them.
        // Inserted text is not searched for markers again.
        if (!strncmp(p, kSlot, 6)) {
            out += GetSlotZeroName();
            p += 6;
        } else if (!strncmp(p, kSpace, 11)) {
            out += MemcardMgr::GetRequiredSpaceString().c_str();
            p += 11;
        } else {
            out += *p++;
        }
    }
    return out;
}
