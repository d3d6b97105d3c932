// Reads any bytes as the record of one of the HUD's meters (the first byte picks which and the
// byte order), draws it and saves it: the saved record must read back whole.
#include "FuzzRnd.h"
#include "band/BandMeters.h"
#include "obj/ObjectDir.h"
#include "render/Font.h"
#include "render/Mat.h"
#include "render/NullRnd.h"
#include "render/Text.h"
#include "utl/BufStream.h"
#include "utl/MemStream.h"
#include <cstdlib>

namespace {

void Init() {
    fuzz::StartRndObjects("(Font (types)) (Text (types))", kPlatformNone);
    BandMetersInit();
    TheRnd->Init();
    // What a score display's record names: a text in a font.
    fuzz::TextInFont("score.txt", fuzz::Fresh<RndMat>("m.mat"), '0', '9');
}

template <class T> void Exercise(const uint8_t *data, size_t size, bool little) {
    T *obj = fuzz::LoadFresh<T>(data, size, little);
    fuzz::Run([&] {
        obj->Draw(RndDrawable::kDrawNormal);
        fuzz::SavedReadsBackWhole(obj, little);
    });
    delete obj;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static bool sInit = (Init(), true);
    (void)sInit;
    if (size < 1) return 0;
    bool little = !(data[0] & 1);
    switch ((data[0] >> 1) % 5) {
    case 0: Exercise<BandScoreDisplay>(data + 1, size - 1, little); break;
    case 1: Exercise<BandStreakDisplay>(data + 1, size - 1, little); break;
    case 2: Exercise<BandStarMeter>(data + 1, size - 1, little); break;
    case 3: Exercise<CrowdMeter>(data + 1, size - 1, little); break;
    default: Exercise<BandLeadMeter>(data + 1, size - 1, little); break;
    }
    return 0;
}
