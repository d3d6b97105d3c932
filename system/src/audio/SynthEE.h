#pragma once
#include "audio/ControlLink.h"
#include "audio/Synth.h"
#include <cstddef>
#include <vector>

class MicEE;

// The console's synth: it loads the sound module (with the other modules of `synth`
// `iop_modules`), opens both directions of the control link, sends the module its
// configuration, runs the audio server thread that receives the module's batches and routes
// each message to the stream, sample, sound-memory or level code that owns it, and polls the
// console's parts of the audio engine once a frame inside the global critical section. It also
// carries both cores' effect settings, the microphone controls, the level meters, the shutdown
// handshake and a sound-memory line on the HUD. Nothing on the main thread waits for the
// module except start-up and shutdown, and those waits end with a failure after kCtlWaitMs.
class SynthEE : public Synth {
public:
    static constexpr int kServerStackBytes = 16384;
    static constexpr int kErrorBytes = 64;
    // Polls a peak level is held for.
    static constexpr int kPeakHold = 60;

    SynthEE();
    virtual ~SynthEE();
    static void *operator new(size_t bytes);
    static void operator delete(void *mem);

    virtual DataNode Handle(DataArray *msg, bool warn) override;
    virtual void Init() override;
    // The shutdown handshake, then the base's.
    virtual void Terminate() override;
    virtual void Poll() override;
    virtual void SetFXMode(int core, FXMode mode) override;
    virtual FXMode GetFXMode(int core) const override;
    virtual void SetFXVolume(int core, float db) override;
    virtual float GetFXVolume(int core) const override;
    // 0 to 1.
    virtual void SetFXDelay(int core, float delay) override;
    virtual float GetFXDelay(int core) const override;
    virtual void SetFXFeedback(int core, float db) override;
    virtual float GetFXFeedback(int core) const override;
    virtual void SetFXChain(bool chain) override;
    virtual bool GetFXChain() const override { return mFXChain; }
    // Null: the module's microphones are stubs.
    virtual Mic *GetMic(int index) override;
    virtual void SetMicFX(bool on) override;
    virtual bool GetMicFX() const override { return mMicFX; }
    virtual void SetMicVolume(float db) override;
    virtual float GetMicVolume() const override { return mMicVolume; }
    virtual void SuspendMics() override;
    virtual void ResumeMics() override;
    virtual int GetNumConnectedMics() const override { return mNumConnectedMics; }
    virtual Stream *NewStream(const char *file, float startMs, float bufferSeconds) override;
    virtual Stream *NewBufStream(const void *buffer, int size, Symbol extension, float startMs) override;
    // Opens `name` with ".vgs" added, for a caller that reads the stream file itself.
    virtual void NewStreamFile(const char *name, File *&file, Symbol &extension) override;
    virtual void EnableLevels(bool enable) override;
    virtual bool LevelsEnabled() const override { return mLevelsEnabled; }
    // Received level / 32767, unclamped.
    virtual float GetLevel(Level level) const override;
    // The free sound memory, then the base HUD.
    virtual int DrawHud(int y) override;

    // The external input's effect send (the movie player's audio).
    void SetInputFX(int core, bool on);
    bool GetInputFX(int core) const;

    bool TerminateAcked() const { return mTerminateAck; }
    const sceSdEffectAttr &FXAttr(int core) const { return mFXAttr[core == 1 ? 1 : 0]; }
    // The callback of the main program's control server, on the audio server thread inside
    // the critical section: to ThePs2Synth, or nowhere once it is gone.
    static void CtlDispatch(int op, const unsigned char *data, int size);

private:
    // Everything the constructor does after the fields are set.
    void Start();
    void InitServer();
    // Ends what Start began: ThePs2Synth and the server thread.
    void Release();
    void Dispatch(int op, const unsigned char *data, int size);
    void UpdateLevels();
    // The failure "core == 0 || core == 1" for any other.
    static bool ValidCore(int core);

    sceSdEffectAttr mFXAttr[2];
    bool mFXChain;
    bool mInputFX[2];
    unsigned char mServerStack[kServerStackBytes];
    char mIopError[kErrorBytes];
    std::vector<MicEE *> mMics;
    bool mMicFX;
    float mMicVolume;
    int mSelectedMic;
    int mNumConnectedMics;
    unsigned int mLevels[4];
    unsigned int mDisplayLevels[4];
    int mHold[2];
    bool mLevelsEnabled;
    bool mTerminateAck;
};

// The console synth, also reachable as TheSynth; null before it is made and after Terminate.
extern SynthEE *ThePs2Synth;
