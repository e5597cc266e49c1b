// The fuzz builds carry no GUI module, which the real log's session header needs to describe the
// display: here the log keeps nothing, so the code under test logs as it always does.
#include "support/DiagnosticLog.h"

namespace alc
{

DiagnosticLog::DiagnosticLog() = default;
DiagnosticLog::~DiagnosticLog() = default;

DiagnosticLog& DiagnosticLog::getInstance()
{
    static DiagnosticLog log;
    return log;
}

bool DiagnosticLog::log (const char*) noexcept
{
    return true;
}

bool DiagnosticLog::log (const juce::String&)
{
    return true;
}

void DiagnosticLog::flushPending() {}
void DiagnosticLog::timerCallback() {}

} // namespace alc
