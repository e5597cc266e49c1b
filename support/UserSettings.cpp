#include "support/UserSettings.h"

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
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("VorlaPluginBeta/settings.json");
}

void UserSettings::load()
{
    if (! settingsFile.existsAsFile())
        return;

    const auto parsed = juce::JSON::parse (settingsFile);
    if (parsed.isVoid())
        return;

    onboardingCompleted = parsed.getProperty ("onboardingCompleted", false);
    sidebarSide = parsed.getProperty ("sidebarSide", "right").toString();
    theme = parsed.getProperty ("theme", "dark").toString();
    language = parsed.getProperty ("language", "en").toString();
}

void UserSettings::save() const
{
    settingsFile.getParentDirectory().createDirectory();
    settingsFile.replaceWithText (juce::JSON::toString (toVar()), false, false, "\r\n");
}

juce::var UserSettings::toVar() const
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("onboardingCompleted", onboardingCompleted);
    object->setProperty ("sidebarSide", sidebarSide);
    object->setProperty ("theme", theme);
    object->setProperty ("language", language);
    return juce::var (object.release());
}
