#pragma once

class ToolStream;

// The running program as a development tool's child: each frame it runs the script commands
// the tool has sent over its link.
class AppChild {
public:
    explicit AppChild(int handle);
    ~AppChild();
    AppChild(const AppChild &) = delete;
    AppChild &operator=(const AppChild &) = delete;

    // Creates the child when the program was started with the option `app_child` (the link's
    // descriptor from the option `handle`, else a socket of its own); always sets the script
    // variable app_child and registers enable_app_child and disable_app_child.
    static void Init();
    static void Terminate();

    // Runs every command that has arrived, until none is left or the child is disabled. A
    // failing command is reported as "AppChild: %s" and the next one runs.
    void Poll();
    bool Enabled() const { return mEnabled; }
    void SetEnabled(bool enabled) { mEnabled = enabled; }
    ToolStream *Stream() const { return mStream; }

private:
    bool mEnabled;
    ToolStream *mStream;
};

extern AppChild *TheAppChild;
