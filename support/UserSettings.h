#pragma once

#include <juce_core/juce_core.h>

/** The per-user preferences of the web page, shared by every instance and host on the
    machine: "VorlaPluginBeta/settings.json" in the user's application-data folder.
*/
struct UserSettings
{
    /** Sets the defaults and loads the file when there is one. */
    UserSettings();

    /** For tests and tools that keep their settings somewhere else. */
    explicit UserSettings (juce::File file);

    /** Reads the file; a missing or unparsable file leaves the values as they are. */
    void load();

    /** Replaces the file atomically (temporary file, then rename), UTF-8 with CR LF. */
    void save() const;

    /** The four preferences as a fresh object, in file order. */
    juce::var toVar() const;

    static juce::File defaultSettingsFile();

    bool onboardingCompleted = false;
    juce::String sidebarSide {"right"};
    juce::String theme {"dark"};
    juce::String language {"en"};
    juce::File settingsFile;
};
