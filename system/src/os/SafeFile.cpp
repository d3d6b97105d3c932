// Files written over old ones, on the host as every written file is. The temporary is made with
// the file system's exclusive create, which neither follows a link at the name nor opens what is
// there, so a link planted at a temporary's name (or a user's own file of that name) is never
// written through; a taken name is passed over for another.
#include "os/SafeFile.h"
#include "os/AsyncFile.h"
#include "utl/Str.h"
#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>

namespace {

// Names tried before giving up: each taken one means something is already there.
const int kTries = 100;

// The target's folder, a dot, its name, a dot and six random letters or digits.
String TempName(const char *target) {
    const char *name = target;
    for (const char *p = target; *p; p++)
        if (*p == '/' || *p == '\\') name = p + 1;
    static std::mutex lock;
    static std::mt19937_64 random{std::random_device{}()};
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    char suffix[7];
    {
        std::lock_guard<std::mutex> lk(lock);
        for (int i = 0; i < 6; i++) suffix[i] = kChars[random() % (sizeof(kChars) - 1)];
    }
    suffix[6] = 0;
    String temp(target);
    temp.resize((unsigned int)(name - target));
    temp += ".";
    temp += name;
    temp += ".";
    temp += suffix;
    return temp;
}

class ReplacingFile : public SafeFile {
public:
    ReplacingFile(const char *target, const String &temp, AsyncFile *file)
        : mTarget(target), mTemp(temp), mFile(file), mCommitted(false) {}
    virtual ~ReplacingFile() {
        if (!mFile) return;
        delete mFile;
        FileRemove(mTemp.c_str());
    }

    virtual int Read(void *buf, int bytes) { return mFile ? mFile->Read(buf, bytes) : 0; }
    virtual bool ReadAsync(void *buf, int bytes) { return mFile && mFile->ReadAsync(buf, bytes); }
    virtual int Write(const void *buf, int bytes) { return mFile ? mFile->Write(buf, bytes) : 0; }
    virtual int Seek(int offset, int type) { return mFile ? mFile->Seek(offset, type) : 0; }
    virtual int Tell() { return mFile ? mFile->Tell() : 0; }
    virtual void Flush() {
        if (mFile) mFile->Flush();
    }
    virtual bool Eof() { return !mFile || mFile->Eof(); }
    virtual bool Fail() { return !mFile || mFile->Fail(); }
    virtual int Size() { return mFile ? mFile->Size() : 0; }
    virtual int UncompressedSize() { return 0; }
    virtual bool ReadDone(int &bytes) {
        if (mFile) return mFile->ReadDone(bytes);
        bytes = 0;
        return true;
    }

    virtual bool Commit() {
        if (!mFile) return mCommitted;
        bool ok = !mFile->Fail() && mFile->Close();
        delete mFile;
        mFile = nullptr;
        mCommitted = ok && FileRename(mTemp.c_str(), mTarget.c_str());
        if (!mCommitted) FileRemove(mTemp.c_str());
        return mCommitted;
    }

private:
    String mTarget;
    String mTemp;
    AsyncFile *mFile;
    bool mCommitted;
};

} // namespace

SafeFile *OpenSafeFile(const char *name) {
    if (!name || !*name) return nullptr;
    char last = name[strlen(name) - 1];
    if (last == '/' || last == '\\') return nullptr;
    for (int i = 0; i < kTries; i++) {
        String temp = TempName(name);
        AsyncFile *file = AsyncFile::New(temp.c_str(), FILE_OPEN_WRITE | FILE_OPEN_CREATE | FILE_OPEN_EXCLUSIVE);
        if (!file->Fail()) return new ReplacingFile(name, temp, file);
        bool taken = file->OpenError() == -EEXIST;
        delete file;
        if (!taken) return nullptr;
    }
    return nullptr;
}
