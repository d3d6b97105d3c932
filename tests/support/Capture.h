#pragma once
// Catching what the debug service sends while a test runs: its text output and its
// notifications.
#include "os/Debug.h"
#include "utl/TextStream.h"
#include <string>
#include <vector>

// A text stream that keeps everything printed to it.
class TextCapture : public TextStream {
public:
    virtual void Print(const char *str) { mText += str; }
    std::string mText;
};

// Collects what is written to the debug output while it lives.
class CaptureDebug {
public:
    CaptureDebug() : mOld(TheDebug.Reflect()) { TheDebug.SetReflect(&mCapture); }
    ~CaptureDebug() { TheDebug.SetReflect(mOld); }
    CaptureDebug(const CaptureDebug &) = delete;
    CaptureDebug &operator=(const CaptureDebug &) = delete;
    const std::string &Text() const { return mCapture.mText; }
    void Clear() { mCapture.mText.clear(); }

private:
    TextStream *mOld;
    TextCapture mCapture;
};

// Collects the notifications sent while it lives; failures go on to no one.
class NoticeCatcher {
public:
    NoticeCatcher() : mOld(TheDebug.SetModalCallback(Catch)) { Caught().clear(); }
    ~NoticeCatcher() { TheDebug.SetModalCallback(mOld); }
    NoticeCatcher(const NoticeCatcher &) = delete;
    NoticeCatcher &operator=(const NoticeCatcher &) = delete;
    const std::vector<std::string> &Notices() const { return Caught(); }
    void Clear() { Caught().clear(); }

private:
    static std::vector<std::string> &Caught() {
        static std::vector<std::string> sNotices;
        return sNotices;
    }
    static void Catch(bool &fail, char *text) {
        if (!fail) Caught().push_back(text);
    }
    Debug::ModalCallbackFunc *mOld;
};
