#include "game/meta/SongPreview.h"

void SongPreviewInit() {}
void SongPreviewPoll() {}
void SongPreviewTerminate() {}
