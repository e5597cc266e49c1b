/*
 * Climbs a fixed number of parents from the module file to each candidate folder, in the order 2,
 * 5 and 4 levels, and returns the first that is a directory.
 */
#include "content/UiFolder.h"

namespace
{
juce::File ancestor (juce::File file, int levels)
{
    while (levels-- > 0)
        file = file.getParentDirectory();
    return file;
}
} // namespace

juce::File findUiFolder (const juce::File& moduleFile)
{
    const auto candidate = [&moduleFile] (int levels)
    { return ancestor (moduleFile, levels).getChildFile ("Resources/ui"); };

    const auto inBundle = candidate (2);
    for (const auto& folder : {inBundle, candidate (5), candidate (4)})
        if (folder.isDirectory())
            return folder;

    return inBundle;
}
