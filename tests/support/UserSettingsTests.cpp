#include "support/UserSettings.h"
#include "tests/TestUtilities.h"

#include <gtest/gtest.h>

namespace
{
juce::File settingsFileWith (const juce::String& name, const juce::String& content)
{
    auto file = testing_utilities::freshFolder (name).getChildFile ("settings.json");
    file.replaceWithText (content);
    return file;
}
} // namespace

TEST (UserSettings, DefaultFileIsInTheApplicationDataFolder)
{
    EXPECT_EQ (UserSettings::defaultSettingsFile(),
               juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
                   .getChildFile ("VorlaPluginBeta/settings.json"));
}

TEST (UserSettings, ReadsKeysWithDefaultsForWhatIsMissingOrUnreadable)
{
    struct Case
    {
        const char* content;
        bool onboarding;
        const char* sidebar;
        const char* theme;
        const char* language;
    };

    const Case cases[] = {
        {R"({"theme": "light"})", false, "right", "light", "en"},
        {R"({"onboardingCompleted": true, "sidebarSide": "left", "theme": "x", "language": "de"})", true, "left", "x",
         "de"},
        {R"({"onboardingCompleted": 2})", true, "right", "dark", "en"},
        {R"({"onboardingCompleted": 0})", false, "right", "dark", "en"},
        {R"({"onboardingCompleted": "yes"})", true, "right", "dark", "en"},
        {R"([1, 2])", false, "right", "dark", "en"},
        {R"(42)", false, "right", "dark", "en"},
        {R"({"theme": )", false, "right", "dark", "en"},
    };

    for (const auto& c : cases)
    {
        const UserSettings settings (settingsFileWith ("read", c.content));
        EXPECT_EQ (settings.onboardingCompleted, c.onboarding) << c.content;
        EXPECT_EQ (settings.sidebarSide, c.sidebar) << c.content;
        EXPECT_EQ (settings.theme, c.theme) << c.content;
        EXPECT_EQ (settings.language, c.language) << c.content;
    }
}

TEST (UserSettings, MissingFileKeepsDefaultsAndCreatesNothing)
{
    const auto file = testing_utilities::testHome().getChildFile ("nowhere/settings.json");
    const UserSettings settings (file);
    EXPECT_FALSE (settings.onboardingCompleted);
    EXPECT_EQ (settings.sidebarSide, "right");
    EXPECT_FALSE (file.exists());
}

TEST (UserSettings, SaveCreatesFolderAndWritesTheFourKeysInOrderWithCrLf)
{
    const auto file = testing_utilities::freshFolder ("save").getChildFile ("VorlaPluginBeta/settings.json");
    {
        UserSettings settings (file);
        settings.onboardingCompleted = true;
        settings.theme = "light";
        settings.save();
    }

    const auto bytes = testing_utilities::readBytes (file);
    EXPECT_NE (bytes.find ("\r\n"), std::string::npos);
    EXPECT_EQ (bytes.find ("\n"), bytes.find ("\r\n") + 1) << "every line feed follows a carriage return";
    EXPECT_NE (bytes.substr (0, 3), "\xEF\xBB\xBF") << "no byte-order mark";

    const auto onboarding = bytes.find ("\"onboardingCompleted\"");
    const auto sidebar = bytes.find ("\"sidebarSide\"");
    const auto theme = bytes.find ("\"theme\"");
    const auto language = bytes.find ("\"language\"");
    EXPECT_LT (onboarding, sidebar);
    EXPECT_LT (sidebar, theme);
    EXPECT_LT (theme, language);

    const UserSettings reloaded (file);
    EXPECT_TRUE (reloaded.onboardingCompleted);
    EXPECT_EQ (reloaded.theme, "light");
}

TEST (UserSettings, SaveDropsUnknownKeysAndLeavesNoTemporaryFileBehind)
{
    const auto file = settingsFileWith ("extra", R"({"theme": "light", "extra": 1})");
    UserSettings settings (file);
    settings.save();

    EXPECT_EQ (testing_utilities::readBytes (file).find ("extra"), std::string::npos);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}
