#pragma once
#include <vector>

// Command-line options, read straight out of gSystemArgs. An option is "-name", optionally
// followed by one value argument; each query erases what it consumes, so an option is taken
// once, by the first code that asks for it.

// The first argument "-name", or gSystemArgs.end().
std::vector<const char *>::iterator FindOption(const char *name);
// Present: consumed, and the opposite of the default.
bool OptionBool(const char *name, bool def);
// Present: consumed with its value, which is returned.
const char *OptionStr(const char *name, const char *def);
// As OptionStr, converted as strtol(value, 0, 0) does.
int OptionInt(const char *name, int def);
// Notifies and erases every dash argument nobody consumed.
void OptionCheck();

// A registry entry: an option that acts on its own and can list itself.
class Option {
public:
    explicit Option(const char *name) : mName(name) {}
    virtual ~Option() {}
    virtual void Process() = 0;
    virtual void List() = 0;
    const char *Name() const { return mName; }

protected:
    const char *mName;
};

// Sets a bool to one value when the option is given and to the other when it is not.
class BoolOption : public Option {
public:
    BoolOption(const char *name, bool &target, bool valueWhenPresent)
        : Option(name), mTarget(&target), mValue(valueWhenPresent) {}
    virtual void Process();
    virtual void List();

private:
    bool *mTarget;
    bool mValue;
};

// The registered options, in registration order; owns them.
class OptionProcessor {
public:
    OptionProcessor() {}
    ~OptionProcessor();
    OptionProcessor(const OptionProcessor &) = delete;
    OptionProcessor &operator=(const OptionProcessor &) = delete;

    void AddBool(const char *name, bool &target, bool valueWhenPresent);
    // Runs every entry, reports what is left over, and lists the entries (then exits 0) when
    // the command line asks "--options".
    void Process();
    const std::vector<Option *> &Options() const { return mOptions; }

private:
    std::vector<Option *> mOptions;
};
