// Takes any bytes as the credits file: read as the credits panel reads it (in the background,
// then parsed), handed to the panel, and every slot of every row asked for its text, which must
// be a string.
#include "FuzzSupport.h"
#include "game/meta/CreditsPanel.h"
#include "obj/DataFile.h"
#include "utl/BinStream.h"
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void Setup() {
    fuzz::Init(true);
    char tmpl[] = "/tmp/fuzz_credits_XXXXXX";
    if (!mkdtemp(tmpl) || chdir(tmpl) != 0) abort();
    mkdir("config", 0777);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Setup(), true);
    (void)sInit;
    fuzz::FreshScripts();
    FILE *f = fopen("config/credits.dta", "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    static CreditsPanel *sPanel = new CreditsPanel;
    fuzz::Run([&] {
        BinStream *loader = DataAsyncStream("config/credits.dta");
        DataArray *credits = loader ? DataReadStream(loader) : nullptr;
        delete loader;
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
