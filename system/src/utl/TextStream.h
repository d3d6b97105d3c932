#pragma once

class Symbol;

// The abstract text sink: strings, the debug output, text files and overlays print through it.
class TextStream {
public:
    TextStream() : mFloatFormat("%.2f") {}
    virtual ~TextStream() {}
    virtual void Print(const char *str) = 0;

    TextStream &operator<<(char c);
    TextStream &operator<<(int i);
    TextStream &operator<<(float f);
    TextStream &operator<<(void *p);
    // The other widths, so that unsigned and 64-bit values and doubles print without ambiguity.
    TextStream &operator<<(unsigned int i);
    TextStream &operator<<(long i);
    TextStream &operator<<(unsigned long i);
    TextStream &operator<<(long long i);
    TextStream &operator<<(unsigned long long i);
    TextStream &operator<<(double d);
    TextStream &operator<<(const char *str);
    TextStream &operator<<(const Symbol &sym);
    void Space(int n);

    const char *FloatFormat() const { return mFloatFormat; }
    void SetFloatFormat(const char *fmt) { mFloatFormat = fmt; }

protected:
    const char *mFloatFormat;
};

class FileStream;

// A text file with CR LF line ends.
class TextFileStream : public TextStream {
public:
    TextFileStream(const char *file);
    virtual ~TextFileStream();
    virtual void Print(const char *str);
    FileStream &File() { return *mFile; }
    bool Fail() const;

private:
    FileStream *mFile;
};

// Start-up and shutdown hooks of the output spew (nothing to do on this system).
void SpewInit();
void SpewTerminate();
