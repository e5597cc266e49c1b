#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

/** A stand-in for the desktop's opener: an "xdg-open" script put first on PATH while this
    lives, which records how it was called. It quotes its own arguments, so it never runs what
    an address holds; a command that runs all the same ran in whoever called it.
*/
class StandInOpener
{
public:
    StandInOpener();
    ~StandInOpener();

    /** How the opener was last called: its process id and its arguments, byte for byte. */
    struct Call
    {
        int processId = 0;
        std::vector<std::string> arguments;
    };

    /** Waits up to timeoutMs for the next call (pumping nothing) and forgets it. */
    std::optional<Call> takeCall (int timeoutMs = 5000);

    /** A folder in which a command smuggled into an address can leave its trace. */
    juce::File witnessFolder() const { return folder.getChildFile ("witness"); }

private:
    juce::File folder;
    std::string previousPath;
};

/** Whether a process is gone for good, reaped by its parent (a zombie still shows in /proc). */
bool isReaped (int processId, int timeoutMs = 3000);
