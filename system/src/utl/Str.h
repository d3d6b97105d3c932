#pragma once
#include "utl/TextStream.h"
#include "utl/Symbol.h"

// The system's owned, growable text. The length is never stored: it is strlen of the buffer.
class String : public TextStream {
public:
    static constexpr unsigned int npos = (unsigned int)-1;

    String();
    String(const char *str);
    String(const String &str);
    String(unsigned int n, char c);
    String(Symbol sym);
    virtual ~String();
    virtual void Print(const char *str);

    String &operator=(const char *str);
    String &operator=(const String &str);
    String &operator+=(const char *str);
    String &operator+=(Symbol sym);
    String &operator+=(const String &str);
    String &operator+=(char c);
    String operator+(const char *str) const;

    void reserve(unsigned int n);
    void resize(unsigned int n);
    void swap(String &str);
    unsigned int capacity() const { return mCap; }
    unsigned int length() const;
    bool empty() const { return *mStr == 0; }

    char &operator[](unsigned int i);
    char operator[](unsigned int i) const;
    const char *c_str() const { return mStr; }
    operator const char *() const { return mStr; }

    bool operator==(const char *str) const;
    bool operator!=(const char *str) const { return !(*this == str); }
    bool operator==(const String &str) const;
    bool operator!=(const String &str) const;
    bool operator<(const String &str) const;

    unsigned int find(char c) const;
    unsigned int find(char c, unsigned int pos) const;
    unsigned int find(const char *str) const;
    unsigned int find_last_of(char c) const;

    String substr(unsigned int pos) const;
    String substr(unsigned int pos, unsigned int len) const;
    String &replace(unsigned int pos, unsigned int n, const char *str);
    String &erase();
    String &erase(unsigned int pos);
    String &erase(unsigned int pos, unsigned int n);
    String &insert(unsigned int pos, const char *str);
    void ToUpper();

protected:
    unsigned int mCap;
    char *mStr;
};

// Copies at most size - 1 characters and terminates; false when the source was cut.
bool StrNCopy(char *dst, const char *src, int size);
// Replaces every `from` in src by `to`; `out` holds at most outSize bytes including the terminator
// (the result is cut there). True when a replacement was made.
bool SearchReplace(const char *src, const char *from, const char *to, char *out, int outSize);
void RemoveSpaces(char *out, int size, const char *in);
unsigned short Ascii2Sjis(unsigned char c);
void AsciiString2Sjis(const char *in, unsigned short *out);
