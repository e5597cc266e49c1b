#include "platform/BrowserEnvironment.h"
#include "platform/UserFolders.h"

#include <sys/stat.h>
#include <unistd.h>

namespace alc::platform
{

namespace
{
    /** Makes the folder private to the user, creating it when missing. False when it is not a
        folder of the user's own: a link, another kind of file, or another user's folder.
    */
    bool makePrivateFolder (const juce::File& folder)
    {
        const auto path = folder.getFullPathName().toStdString();
        ::mkdir (path.c_str(), 0700);

        struct stat status;
        if (::lstat (path.c_str(), &status) != 0 || ! S_ISDIR (status.st_mode) || status.st_uid != ::geteuid())
            return false;
        return (status.st_mode & 07777) == 0700 || ::chmod (path.c_str(), 0700) == 0;
    }
} // namespace

void applyBrowserProcessEnvironment() {}

juce::File browserDataFolder()
{
    return privateCacheFolder ("webview");
}

juce::File privateCacheFolder (const juce::String& name)
{
    const auto cache = userCacheFolder();
    if (! cache.isDirectory())
    {
        cache.getParentDirectory().createDirectory();
        ::mkdir (cache.getFullPathName().toRawUTF8(), 0700);
    }

    const auto product = cache.getChildFile ("VorlaPluginBeta");
    const auto folder = product.getChildFile (name);
    if (! makePrivateFolder (product) || ! makePrivateFolder (folder))
        return {};
    return folder;
}

} // namespace alc::platform
