#include "tests/TestUtilities.h"

#include "support/DiagnosticLog.h"

#include <juce_events/juce_events.h>

namespace testing_utilities
{

juce::File testHome()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File freshFolder (const juce::String& name)
{
    auto folder = testHome().getChildFile ("fixtures").getChildFile (name);
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return {static_cast<const char*> (block.getData()), block.getSize()};
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return done();
}

juce::String loggedText()
{
    auto& log = alc::DiagnosticLog::getInstance();
    log.flushPending();
    return log.getLogFile().loadFileAsString();
}

juce::var makeObject (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto object = std::make_unique<juce::DynamicObject>();
    for (const auto& [name, value] : properties)
        object->setProperty (name, value);
    return juce::var (object.release());
}

} // namespace testing_utilities
