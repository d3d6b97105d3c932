// Takes any bytes as the memory card's save file (cut or padded with zeros to the file's size)
// through the load's completion into a career made from the data's configuration. A damaged
// record must leave the career as it was; a record that reads must save back to bytes that
// read again to the same career.
#include "FuzzSupport.h"
#include "game/meta/Campaign.h"
#include "game/meta/MemcardMgr.h"
#include "os/MemCard.h"
#include "obj/DataFile.h"
#include "obj/DataUtl.h"
#include "obj/Locale.h"
#include "obj/ObjectDir.h"
#include "obj/SystemConfig.h"
#include "utl/BufStream.h"
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

void Configure() {
    std::string dir = ORV_DATA_DIR "/config/";
    // The root directory holds the career and its high scores by name.
    DataArray *root = DataReadString(("(system (main_dir 100 4000)) (objects (Object (types)) (ObjectDir (types))) "
                                      "(locale \"" + dir + "eng/career.dta\")").c_str());
    for (const char *file : {"campaign.dta", "career_songs.dta", "game.dta"}) {
        DataArray *part = DataReadFile((dir + file).c_str());
        if (!part) abort();
        DataMergeTags(root, part);
        part->Release();
    }
    SetSystemConfig(root);
    root->Release();
    ObjectDir::Init();
    TheLocale.Init();
}

std::vector<char> Saved(Campaign &c) {
    std::vector<char> buf(kMCSaveSize, 0);
    BufStream s(buf.data(), kMCSaveSize, true);
    c.Save(s);
    if (s.Fail()) __builtin_trap();
    return buf;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::unique_ptr<Campaign> sCampaign;
    static bool sInit = (fuzz::Init(true), Configure(), sCampaign.reset(new Campaign), true);
    (void)sInit;
    fuzz::Run([&] {
        std::vector<char> file(kMCSaveSize, 0);
        memcpy(file.data(), data, size < file.size() ? size : file.size());
        std::vector<char> before = Saved(*sCampaign);
        int result = KTMCReadSave(file.data());
        std::vector<char> after = Saved(*sCampaign);
        if (result != 0) {
            if (result != kMCCorruptFile || after != before) __builtin_trap();
            return;
        }
        if (KTMCReadSave(after.data()) != 0 || Saved(*sCampaign) != after) __builtin_trap();
        sCampaign->GetNumProfiles();
        sCampaign->GetStatus(kDifficultyExpert);
    });
    return 0;
}
