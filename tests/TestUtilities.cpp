#include "tests/TestUtilities.h"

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
    return { static_cast<const char*> (block.getData()), block.getSize() };
}

} // namespace testing_utilities
