#pragma once
// The full-screen player's two sides and what they share, for the player's own files.
#include "platform/ipu/Mpeg.h"
#include "render_ps2/DmaPacket.h"
#include <cstdint>

class File;

extern void *(*gMovieAlloc)(int size, int alignment);
extern void (*gMovieFree)(void *mem);

// The picture side: video bytes into a 256 KB ring that the toIPU channel reads, each decoded
// picture uploaded into the back frame buffer at a fixed scan line of the frame.
class Video {
public:
    typedef int DemuxFunc(sceMpeg *decoder, bool wait);
    Video(sceMpeg *decoder, DemuxFunc *demux);
    ~Video();
    Video(const Video &) = delete;
    Video &operator=(const Video &) = delete;

    // The next picture on the screen; false at the end of the stream.
    bool ProcessPicture();
    // Video bytes from the demultiplexer: 1 taken, 0 no room now.
    int Stream(unsigned char *data, int n);
    // The unit needs input: the next piece of the ring (at most 4 KB) to the toIPU channel.
    void Decode();
    // The scan line from which a picture may be uploaded; the line a background call may
    // demultiplex to.
    int MaxSyncs() const;
    int BackgroundTime() const;
    // Pictures uploaded so far.
    int Pictures() const { return mPictures; }

    enum { kRingBytes = 0x40000 };

private:
    uint8_t *mRing;
    uint8_t *mWrite;
    uint8_t *mDmaStart;
    uint8_t *mDmaEnd;
    uint8_t *mPicture;
    int mMacroblocks;
    QWord *mUploadPacket;
    int mBackgroundLines;
    int mSavedWidth;
    int mSavedBpp;
    bool mSavedProgressive;
    DemuxFunc *mDemux;
    sceMpeg *mDecoder;
    int mPictures;
};

// The sound side's record: the stream's header, the main processor's ring, the ring in sound
// processor memory that the sound chip plays in a loop into core 0's input, and zeros.
struct AudioDec {
    int state;
    uint8_t header[40];
    int headerBytes;
    uint8_t *ring;
    int ringSize;
    int put;
    int count;
    int total;
    uint8_t *iopRing;
    int iopSize;
    int iopPos;
    int pausePos;
    int sent;
    uint8_t *zeros;
    uint8_t *iopZeros;
    int zeroSize;
};

int audioDecCreate(AudioDec *rec, uint8_t *ring, int ringSize, uint8_t *iopRing, int iopSize, uint8_t *zeros,
                   uint8_t *iopZeros, int zeroSize);
void audioDecBeginPut(AudioDec *rec, uint8_t **p0, int *len0, uint8_t **p1, int *len1);
void audioDecEndPut(AudioDec *rec, int n);
bool audioDecIsPreset(const AudioDec *rec);
void audioDecStart(AudioDec *rec);
void audioDecResume(AudioDec *rec);
void audioDecPause(AudioDec *rec);
void audioDecReset(AudioDec *rec);
int audioDecSendToIOP(AudioDec *rec);
void iopGetArea(uint8_t **p0, int *len0, uint8_t **p1, int *len1, const AudioDec *rec, int playPos);
int sendToIOP2area(uint8_t *p0, int len0, uint8_t *p1, int len1, uint8_t *s0, int m0, uint8_t *s1, int m1);
int sendToIOP(uint8_t *iopAddr, uint8_t *eeAddr, int n);
void changeMasterVolume(int v);
void changeInputVolume(int v);

// The sound side: the audio engine quietened and put back, the PCM into the rings.
class Audio {
public:
    Audio();
    ~Audio();
    Audio(const Audio &) = delete;
    Audio &operator=(const Audio &) = delete;

    // Audio bytes from the demultiplexer (a 4-byte header, then PCM): 1 taken, 0 no room now.
    int Stream(unsigned char *data, int n);
    // Once a picture: the ring to the sound processor, playing from when it has filled once.
    void ProcessSound();

private:
    AudioDec mDec;
    bool mUsable;
    bool mStarted;
    bool mHadSynth;
    float mMasterVolume;
    bool mFxChain;
    float mFxVolume[2];
    bool mInputFx[2];
    bool mHadInputFx;
};
