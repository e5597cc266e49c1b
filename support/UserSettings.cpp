/*
 * Keeps the page's preferences in an object and moves them to and from the settings file.
 * Construction fixes the path and loads at once, over the defaults that the base members start
 * with. load and save handle only the file and the log, leaving the format to parseUserPreferences
 * and userPreferencesFileText. Changes to the values reach the disk only when save is called.
 */
#include "support/UserSettings.h"

#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "platform/UserFolders.h"
#include "support/DiagnosticLog.h"

UserSettings::UserSettings()
    : UserSettings (defaultSettingsFile())
{
}

UserSettings::UserSettings (juce::File file)
    : settingsFile (std::move (file))
{
    load();
}

juce::File UserSettings::defaultSettingsFile()
{
    return alc::platform::userApplicationDataFolder().getChildFile ("VorlaPluginBeta").getChildFile ("settings.json");
}

void UserSettings::load()
{
    // With no file yet the defaults stand, and no warning is logged.
    if (! settingsFile.exists())
        return;

    // Read through a stream that opens regular files only and never more than the limit: a
    // FIFO or a huge file in the settings' place must not hang or flood the host.
    const auto bytes =
        alc::platform::readRegularFile (settingsFile.getFullPathName().toStdString(), alc::maxSettingsFileBytes);
    // A file that cannot be read and one that does not parse both end as nullopt, so they share
    // the warning below.
    const auto parsed = bytes.has_value()
                            ? alc::parseUserPreferences ({reinterpret_cast<const char*> (bytes->data()), bytes->size()})
                            : std::nullopt;

    if (! parsed.has_value())
    {
        alc::DiagnosticLog::getInstance().log ("[SETTINGS] WARNING: " + settingsFile.getFullPathName() +
                                               " is not a readable settings file; its values are ignored");
        return;
    }

    // Assigns the base part alone, so settingsFile keeps its path, and only after the whole parse
    // has succeeded, so no half-read set of values is left behind.
    static_cast<alc::UserPreferences&> (*this) = *parsed;
}

bool UserSettings::save() const
{
    if (alc::platform::replaceFileAtomically (settingsFile, alc::userPreferencesFileText (*this)))
        return true;

    alc::DiagnosticLog::getInstance().log ("[SETTINGS] WARNING: could not save " + settingsFile.getFullPathName() +
                                           "; the file keeps its previous content");
    return false;
}

juce::var UserSettings::toVar() const
{
    return alc::userPreferencesToVar (*this);
}
