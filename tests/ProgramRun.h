#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Runs another program from a test, with a deadline, keeping what it writes to its standard
    output and to its standard error apart.
*/
namespace testing_utilities
{

struct ProgramRun
{
    bool started = false;  // the program could be started at all
    bool finished = false; // it ended before the deadline; otherwise it was killed
    int exitCode = -1;     // its exit status when it finished (on Linux 128 + the signal that ended it)
    std::string out, err;  // everything it wrote to each stream, byte for byte
};

/** Runs arguments[0] (a path) with the arguments after it, handed over untouched: no shell
    reads them. Standard input is empty; standard output and error go to files of their own, so
    neither can fill up and stall the program. A program still running after timeoutMs is killed.
*/
ProgramRun runProgram (const juce::StringArray& arguments, int timeoutMs);

} // namespace testing_utilities
