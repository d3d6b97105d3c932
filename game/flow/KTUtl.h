#pragma once
#include "utl/Symbol.h"

class CamShot;
class DataArray;
class ObjectDir;

// The game's small functions: time text for debug displays, a guitar skin's material on the
// guitar model, and the camera-shot checks the venue's camera scripts call, which refuse shots
// that would show player 0's guitarist badly.
namespace KTUtl {
// Registers the script functions cam_check_shot and cam_shot_ok.
void Init();
// "m:ss.hh".
const char *FormatTimeMSH(float ms);
// The skin's `mat` on "guitar.mesh" of the guitar's directory; a missing material is said and
// leaves the mesh as it is.
void SetGuitarSkin(ObjectDir *guitar, DataArray *skin);
// The skin of the configuration's `guitars` <guitar> `skins` <skin>.
void SetGuitarSkin(ObjectDir *guitar, Symbol guitarSym, Symbol skin);
// The nearest waypoint is computed again at the next check.
void CheckShotReset();
// Whether the shot may be used now.
bool CheckShot(CamShot *shot);
} // namespace KTUtl
