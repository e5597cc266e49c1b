/*
 * Puts a recording xdg-open script on PATH and reads back what it wrote. The constructor creates
 * the script, a run of it leaves one record file, and takeCall polls for that file, parses it and
 * deletes it. The record is the link between the two processes, so script and parser must agree on
 * its layout. The destructor puts PATH back.
 */
#include "tests/platform/StandInOpener.h"

#include "tests/TestUtilities.h"

#include <chrono>
#include <cstdlib>
#include <thread>

StandInOpener::StandInOpener()
    : folder (testing_utilities::freshFolder ("stand-in-opener"))
{
    witnessFolder().createDirectory();

    // Each argument is written with its length first, so any byte, a line feed included, survives.
    const auto record = folder.getChildFile ("call").getFullPathName();
    auto script = folder.getChildFile ("bin/xdg-open");
    script.create();
    // The record is written under another name and then moved into place, so takeCall, which only
    // tests for existence, never sees a half-written one.
    script.replaceWithText (
        "#!/bin/sh\n"
        "out='" +
            record +
            "'\n"
            "{ printf '%s\\n%s\\n' \"$$\" \"$#\"\n"
            "  for a in \"$@\"; do printf '%s\\n%s' \"$(printf '%s' \"$a\" | wc -c)\" \"$a\"; done\n"
            "} > \"$out.part\"\n"
            "mv \"$out.part\" \"$out\"\n",
        false, false, "\n");
    script.setExecutePermission (true);

    const char* path = std::getenv ("PATH");
    // The old PATH stays behind the script's folder because the script itself needs wc and mv.
    previousPath = path != nullptr ? path : "/usr/bin:/bin";
    ::setenv ("PATH", (script.getParentDirectory().getFullPathName().toStdString() + ":" + previousPath).c_str(), 1);
}

StandInOpener::~StandInOpener()
{
    ::setenv ("PATH", previousPath.c_str(), 1);
}

std::optional<StandInOpener::Call> StandInOpener::takeCall (int timeoutMs)
{
    const auto record = folder.getChildFile ("call");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (! record.existsAsFile())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    const auto bytes = testing_utilities::readBytes (record);
    record.deleteFile();

    Call call;
    size_t at = 0;
    const auto line = [&]
    {
        const auto end = bytes.find ('\n', at);
        const auto text = bytes.substr (at, end - at);
        at = end == std::string::npos ? bytes.size() : end + 1;
        return std::atoi (text.c_str());
    };
    // With \n as a line feed, process 41 called with abc and x records 41\n2\n3\nabc1\nx. The next
    // length follows an argument directly, so at must advance by exactly the length.
    call.processId = line();
    for (int count = line(); count > 0; --count)
    {
        const auto length = (size_t) line();
        call.arguments.push_back (bytes.substr (at, length));
        at += length;
    }
    return call;
}

bool isReaped (int processId, int timeoutMs)
{
    const auto entry = juce::File ("/proc/" + juce::String (processId));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    while (entry.exists())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
    return true;
}
