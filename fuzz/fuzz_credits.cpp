// Takes any bytes as the credits file: read as the credits panel reads it (in the background,
// then parsed), handed to the panel, and every slot of every row asked for its text, which must
// be a string.
#include "FuzzSupport.h"
#include "game/meta/CreditsPanel.h"
#include "obj/DataFile.h"
#include "utl/BinStream.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The file the input is written to, in a folder of its own (the working folder stays, where
// the fuzzer's corpus paths lead).
std::string Setup() {
    fuzz::Init(true);
    return fuzz::ScratchFolder("fuzz_credits") + "/credits.dta";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static std::string sFile = Setup();
    fuzz::FreshScripts();
    FILE *f = fopen(sFile.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    static CreditsPanel *sPanel = new CreditsPanel;
    fuzz::Run([&] {
        // Held so that a parse that fails still closes it.
        std::unique_ptr<BinStream> loader(DataAsyncStream(sFile.c_str()));
        DataArray *credits = loader ? DataReadStream(loader.get()) : nullptr;
        loader.reset();
        sPanel->SetCredits(credits);
        if (credits) credits->Release();
        int rows = sPanel->NumData();
        for (int row = -1; row <= rows; row++)
            for (int slot = 0; slot < 5; slot++) {
                const char *text = sPanel->Text(0, row, slot);
                if (!text) __builtin_trap();
                volatile size_t n = strlen(text);
                (void)n;
            }
    });
    sPanel->SetCredits(nullptr);
    return 0;
}
