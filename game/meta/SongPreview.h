#pragma once
// The song list's preview of the highlighted song, kept running by the root panel while the
// front end is loaded. The stream player behind it is not built yet: until it is, these do
// nothing, so the root panel's calls stay where they belong.
void SongPreviewInit();
void SongPreviewPoll();
void SongPreviewTerminate();
