#pragma once

#include "support/UserPreferences.h"

#include <juce_core/juce_core.h>

/** The per-user preferences of the web page, shared by every instance and host on the
    machine: "VorlaPluginBeta/settings.json" in the user's application-data folder.
*/
struct UserSettings : alc::UserPreferences
{
    /** Sets the defaults and loads the file when there is one. */
    UserSettings();

    /** For tests and tools that keep their settings somewhere else. */
    explicit UserSettings (juce::File file);

    /** Reads the file. A missing file, or one that is not a regular file, is larger than
        alc::maxSettingsFileBytes or does not parse, leaves the values as they are.
    */
    void load();

    /** Replaces the file atomically (temporary file, flush, rename), UTF-8 with CR LF. When any
        step fails (a full disk, a size limit) the file stays as it was, a line in the log says
        so, and the result is false.
    */
    bool save() const;

    /** The preferences as a fresh object, in file order. */
    juce::var toVar() const;

    static juce::File defaultSettingsFile();

    juce::File settingsFile;
};
