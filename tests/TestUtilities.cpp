/*
 * Gives a test process a home folder of its own and holds the file, log, message loop and text
 * helpers that tests share. isolateHome has to run before freshFolder: it stores the folder that
 * freshFolder builds on. testHome asks JUCE for the user's home instead, so the two may differ.
 */
#include "tests/TestUtilities.h"

#include "support/DiagnosticLog.h"

#include <juce_events/juce_events.h>

#if defined(_WIN32)
#include "platform/windows/Win32.h"
#endif

#include <cstdlib>
#include <string>
#include <string_view>

namespace testing_utilities
{

namespace
{
#if defined(_WIN32)
/** Windows programs read their folders from the shell, not from these variables: the Wine
    stage gives every run a fresh prefix with a scratch HOME, which keeps them apart. The
    variables still move, for code that asks the environment.
*/
std::string makeTemporaryFolder()
{
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("vorla-test-" + juce::String (::_getpid()) + "-" +
                                           juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()));
    if (! folder.createDirectory())
        std::abort();
    return folder.getFullPathName().toStdString();
}

void setVariable (const char* name, const std::string& value)
{
    ::_putenv_s (name, value.c_str());
}

void removeVariable (const char* name)
{
    ::_putenv_s (name, "");
}
#else
std::string makeTemporaryFolder()
{
    const char* base = std::getenv ("TMPDIR");
    std::string pattern = std::string (base != nullptr ? base : "/tmp") + "/vorla-test-XXXXXX";
    // mkdtemp creates the folder and replaces the X's in place, so pattern then holds the real
    // path. A failure aborts, since going on would use the user's own home.
    if (::mkdtemp (pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

void setVariable (const char* name, const std::string& value)
{
    ::setenv (name, value.c_str(), 1);
}

void removeVariable (const char* name)
{
    ::unsetenv (name);
}
#endif

/** The folder isolateHome made for this process. */
juce::File& isolatedHome()
{
    // An empty File until isolateHome assigns it.
    static juce::File folder;
    return folder;
}
} // namespace

std::string isolateHome()
{
    const auto home = makeTemporaryFolder();
    isolatedHome() = juce::File (juce::String::fromUTF8 (home.c_str()));
    setVariable ("HOME", home);
    setVariable ("XDG_CONFIG_HOME", home + "/.config");
    setVariable ("XDG_DATA_HOME", home + "/.local/share");
    setVariable ("XDG_CACHE_HOME", home + "/.cache");
    // Removed rather than redirected: an inherited value could still name the real music folder.
    removeVariable ("XDG_MUSIC_DIR");
    return home;
}

bool runningUnderWine()
{
#if defined(_WIN32)
    // Wine's own system library exports what no Windows one does.
    return ::GetProcAddress (::GetModuleHandleW (L"ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

juce::File testHome()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File freshFolder (const juce::String& name)
{
    // Below this process's own folder: on Windows the test home is the user's profile, which test
    // programs running side by side share.
    auto folder = isolatedHome().getChildFile ("fixtures").getChildFile (name);
    // A second call with the same name wipes what the first one's user left there.
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

std::string readBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    // The size is passed along, so zero bytes inside the file do not cut the string short.
    return {static_cast<const char*> (block.getData()), block.getSize()};
}

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    // done() is asked before each 10 ms slice, so a condition that already holds runs no messages.
    // It is called repeatedly and must bear that.
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Asked once more, because the last slice may have made it true just as the time ran out.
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
    // The var takes over the object by reference count, so the unique_ptr has to let go of it.
    return juce::var (object.release());
}

juce::String joinSurrogates (const juce::String& text)
{
    juce::String joined;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();
        // For d83d de00 this is 0x10000 + (0x3d << 10) + 0x200 = 0x1f600. A high surrogate without
        // a low one after it passes through unchanged, as does a lone low one.
        if (c >= 0xd800 && c < 0xdc00 && *p >= 0xdc00 && *p < 0xe000)
            c = 0x10000 + ((c - 0xd800) << 10) + (p.getAndAdvance() - 0xdc00);
        joined << juce::String::charToString (c);
    }
    return joined;
}

std::string encodeUriComponent (const juce::String& text)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string encoded;
    for (const auto c : text.toStdString())
    {
        // A plain char may be negative, which would break the digit lookup. An é is the bytes c3
        // a9 and becomes %C3%A9.
        const auto byte = static_cast<unsigned char> (c);
        if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
            std::string_view ("-_.!~*'()").find (c) != std::string_view::npos)
        {
            encoded += c;
            continue;
        }
        encoded += '%';
        encoded += digits[byte >> 4];
        encoded += digits[byte & 15];
    }
    return encoded;
}

} // namespace testing_utilities
