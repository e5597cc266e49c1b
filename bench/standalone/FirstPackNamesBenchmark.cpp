// How soon a producer sees their packs: starts the real Standalone on a generated library and
// watches the X screen until the first pack names are painted, for a small and a big library,
// with and without the index a previous start left behind, the two libraries' starts
// interleaved. Runs under X (run-with-xvfb.sh).

#include "support/UserPreferences.h"
#include "tests/library/LibraryFixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
using Clock = std::chrono::steady_clock;

constexpr auto patience = std::chrono::seconds (90);

/** Where the first rows of packs are painted, in window pixels: below the title bar, the
    Standalone's notice and the search bar, left of the side rail, above the player bar.
*/
struct PackArea
{
    int left = 10, top = 170, rightMargin = 50, bottomMargin = 55;
};

/** The Standalone's window: the largest window shown on the private display (no window
    manager runs there, and the Standalone opens nothing else that size).
*/
std::optional<XWindowAttributes> findEditorWindow (Display* display)
{
    Window root = DefaultRootWindow (display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, root, &root, &parent, &children, &count) == 0)
        return std::nullopt;

    std::optional<XWindowAttributes> found;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes;
        if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
            (! found || attributes.width * attributes.height > found->width * found->height))
            found = attributes;
    }
    XFree (children);
    return found;
}

/** True once pack names are painted: the page's dark background with bold near-white text in
    the pack area. The page's first white frame and "Reading your library…" (grey) are not.
*/
bool packNamesPainted (Display* display)
{
    const auto window = findEditorWindow (display);
    const PackArea area;
    if (! window || window->width < 200 || window->height < 400)
        return false;

    const auto width = window->width - area.left - area.rightMargin;
    const auto height = window->height - area.top - area.bottomMargin;
    XImage* image = XGetImage (display, DefaultRootWindow (display), window->x + area.left, window->y + area.top,
                               (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return false;

    long white = 0, dark = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            const auto r = (pixel >> 16) & 0xff, g = (pixel >> 8) & 0xff, b = pixel & 0xff;
            white += std::min ({r, g, b}) >= 200 ? 1 : 0;
            dark += std::max ({r, g, b}) <= 60 ? 1 : 0;
        }
    XDestroyImage (image);

    const auto pixels = static_cast<long> (width) * height;
    return dark * 2 >= pixels && white >= 150;
}

void writeFile (const std::string& path, const std::string& text)
{
    if (auto* file = std::fopen (path.c_str(), "wb"))
    {
        std::fwrite (text.data(), 1, text.size(), file);
        std::fclose (file);
    }
}

/** Keeps what the editor's window shows as a PPM image in the working folder, so a start that
    never showed pack names can be looked at afterwards. Returns the file's name, or nothing.
*/
std::optional<std::string> keepScreen (Display* display)
{
    static int kept = 0;
    const auto window = findEditorWindow (display);
    if (! window)
        return std::nullopt;

    XImage* image = XGetImage (display, DefaultRootWindow (display), window->x, window->y, (unsigned) window->width,
                               (unsigned) window->height, AllPlanes, ZPixmap);
    if (image == nullptr)
        return std::nullopt;

    const auto name = "first-pack-names-missing-" + std::to_string (++kept) + ".ppm";
    std::string ppm = "P6\n" + std::to_string (window->width) + " " + std::to_string (window->height) + "\n255\n";
    for (int y = 0; y < window->height; ++y)
        for (int x = 0; x < window->width; ++x)
        {
            const auto pixel = XGetPixel (image, x, y);
            ppm += {static_cast<char> ((pixel >> 16) & 0xff), static_cast<char> ((pixel >> 8) & 0xff),
                    static_cast<char> (pixel & 0xff)};
        }
    XDestroyImage (image);
    writeFile (name, ppm);
    return name;
}

std::string makeFolder (const std::string& path)
{
    juce::File (path).createDirectory();
    return path;
}

/** A user of their own: a home with the library in its default place and the introduction
    already seen (it would cover the packs).
*/
struct TestUser
{
    explicit TestUser (const std::string& base, int packCount)
        : home (makeFolder (base + "/home"))
    {
        makeFolder (home + "/.config/VorlaPluginBeta");
        alc::UserPreferences preferences;
        preferences.onboardingCompleted = true;
        writeFile (home + "/.config/VorlaPluginBeta/settings.json", alc::userPreferencesFileText (preferences));

        const juce::File library (home + "/Music/Lumbra/Library");
        library.createDirectory();
        const auto files = library_fixture::writeBigLibrary (library, packCount);
        std::printf ("library of %d packs: %zu files and folders\n", packCount, files);
    }

    std::string home;
};

/** True once the cache folder holds a kept index: a file in its index folder, not one still being
    written (those carry a suffix after a dot until they are renamed into place).
*/
bool holdsKeptIndex (const std::string& cacheFolder)
{
    const auto folder = juce::File (cacheFolder).getChildFile ("VorlaPluginBeta/library-index");
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        if (! file.getFileName().containsChar ('.') && file.getSize() > 0)
            return true;
    return false;
}

/** Starts the Standalone as the user, with its own cache folder, and returns the time until the
    first pack names are on screen, or nothing when they never came. With untilIndexKept it keeps
    running after that until the index is kept in the cache folder: the names come before it is
    written, and a Standalone ended sooner leaves no index for the next start.
*/
std::optional<double> timeFirstPackNames (Display* display, const std::string& standalone, const TestUser& user,
                                          const std::string& cacheFolder, bool untilIndexKept = false)
{
    std::vector<std::string> environment;
    for (char** e = environ; *e != nullptr; ++e)
    {
        const std::string entry (*e);
        if (entry.rfind ("HOME=", 0) != 0 && entry.rfind ("XDG_", 0) != 0)
            environment.push_back (entry);
    }
    environment.push_back ("HOME=" + user.home);
    environment.push_back ("XDG_CONFIG_HOME=" + user.home + "/.config");
    environment.push_back ("XDG_DATA_HOME=" + user.home + "/.local/share");
    environment.push_back ("XDG_CACHE_HOME=" + cacheFolder);

    std::vector<char*> envp;
    for (auto& entry : environment)
        envp.push_back (entry.data());
    envp.push_back (nullptr);
    std::string program = standalone;
    char* argv[] = {program.data(), nullptr};

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup (&attributes, 0);

    pid_t pid = 0;
    const auto started = Clock::now();
    const auto spawned = posix_spawn (&pid, program.c_str(), nullptr, &attributes, argv, envp.data());
    posix_spawnattr_destroy (&attributes);
    if (spawned != 0)
    {
        std::fprintf (stderr, "could not start %s\n", program.c_str());
        return std::nullopt;
    }

    std::optional<double> seconds;
    while (Clock::now() - started < patience)
    {
        const auto polled = Clock::now();
        if (packNamesPainted (display))
        {
            seconds = std::chrono::duration<double> (polled - started).count();
            break;
        }
        int status = 0;
        if (waitpid (pid, &status, WNOHANG) == pid)
        {
            std::fprintf (stderr, "the Standalone ended before showing any pack\n");
            return std::nullopt;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    if (! seconds)
    {
        const auto screen = keepScreen (display);
        std::fprintf (stderr, "no pack names on screen within %d s: the start is not counted (the window: %s)\n",
                      static_cast<int> (patience.count()), screen ? screen->c_str() : "none shown");
    }

    while (untilIndexKept && ! holdsKeptIndex (cacheFolder) && Clock::now() - started < patience)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    if (untilIndexKept && ! holdsKeptIndex (cacheFolder))
        std::fprintf (stderr, "the Standalone kept no index in %s\n", cacheFolder.c_str());

    // The whole group: the Standalone, its browser helper and WebKit's processes.
    kill (-pid, SIGTERM);
    for (int i = 0; i < 300 && waitpid (pid, nullptr, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    kill (-pid, SIGKILL);
    waitpid (pid, nullptr, 0);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    return seconds;
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

/** The machine's load average over the last minute, which says how far the times can be trusted. */
double loadAverage()
{
    double load[1] = {0.0};
    return getloadavg (load, 1) == 1 ? load[0] : -1.0;
}

void show (const char* what, const std::vector<double>& values)
{
    std::printf ("  %-26s median %.2f s, %.2f-%.2f s (", what, median (values),
                 values.empty() ? 0.0 : *std::min_element (values.begin(), values.end()),
                 values.empty() ? 0.0 : *std::max_element (values.begin(), values.end()));
    for (auto v : values)
        std::printf (" %.2f", v);
    std::printf (" )\n");
}

/** One library and the times of its starts, without and with the index a previous start kept. */
struct LibraryRuns
{
    LibraryRuns (const std::string& base, int packCountToUse)
        : packCount (packCountToUse),
          folder (makeFolder (base + "/" + std::to_string (packCount))),
          user (folder, packCount),
          kept (makeFolder (folder + "/kept-cache"))
    {
    }

    int packCount;
    std::string folder;
    TestUser user;
    std::string kept;
    std::vector<std::optional<double>> fresh, persisted;
};

/** The times of the runs where both libraries showed their names, the big one's less the small
    one's: each pair started moments apart, so a load that drifts over the whole measurement
    shifts both alike.
*/
std::vector<double> pairedDifferences (const std::vector<std::optional<double>>& small,
                                       const std::vector<std::optional<double>>& big)
{
    std::vector<double> differences;
    for (std::size_t i = 0; i < std::min (small.size(), big.size()); ++i)
        if (small[i] && big[i])
            differences.push_back (*big[i] - *small[i]);
    return differences;
}

std::vector<double> counted (const std::vector<std::optional<double>>& values)
{
    std::vector<double> times;
    for (const auto& v : values)
        if (v)
            times.push_back (*v);
    return times;
}
} // namespace

int main (int argc, char** argv)
{
    std::string standalone = VORLA_STANDALONE_PATH;
    int runs = 5, small = 10, big = 1000;
    for (int i = 1; i + 1 < argc; i += 2)
    {
        const std::string option = argv[i];
        if (option == "--standalone")
            standalone = argv[i + 1];
        else if (option == "--runs")
            runs = std::max (1, std::atoi (argv[i + 1]));
        else if (option == "--packs")
            big = std::max (1, std::atoi (argv[i + 1]));
    }

    std::setvbuf (stdout, nullptr, _IOLBF, 0);
    Display* display = XOpenDisplay (nullptr);
    // Windows come and go while the screen is watched; a vanished one is no reason to stop.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    if (display == nullptr)
    {
        std::fprintf (stderr, "needs an X display: run it with tests/webview/run-with-xvfb.sh\n");
        return 1;
    }

    auto base =
        juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("vorla-first-packs", "");
    base.createDirectory();

    const auto basePath = base.getFullPathName().toStdString();
    LibraryRuns smallLibrary (basePath, small), bigLibrary (basePath, big);
    std::printf ("load average %.2f at the start\n", loadAverage());

    // A first start of each warms the disk cache and leaves its index behind in the kept cache
    // folder.
    for (auto* library : {&smallLibrary, &bigLibrary})
        timeFirstPackNames (display, standalone, library->user, library->kept, true);

    // The starts of both libraries interleave, the library going first alternating from run to
    // run, so a load that changes while the benchmark runs weighs on both alike.
    for (int run = 0; run < runs; ++run)
    {
        const auto order = run % 2 == 0 ? std::vector<LibraryRuns*> {&smallLibrary, &bigLibrary}
                                        : std::vector<LibraryRuns*> {&bigLibrary, &smallLibrary};
        for (auto* library : order)
        {
            const auto freshCache = makeFolder (library->folder + "/cache-" + std::to_string (run));
            library->fresh.push_back (timeFirstPackNames (display, standalone, library->user, freshCache));
        }
        for (auto* library : order)
            library->persisted.push_back (timeFirstPackNames (display, standalone, library->user, library->kept));

        std::printf ("run %d (load average %.2f):", run + 1, loadAverage());
        for (auto* library : {&smallLibrary, &bigLibrary})
            for (const auto& time : {library->fresh.back(), library->persisted.back()})
                std::printf (time ? " %.2f" : " -", time.value_or (0.0));
        std::printf (" s (%d packs without / with a persisted index, then %d packs)\n", small, big);
    }

    for (auto* library : {&smallLibrary, &bigLibrary})
    {
        std::printf ("%d packs:\n", library->packCount);
        show ("without a persisted index", counted (library->fresh));
        show ("with a persisted index", counted (library->persisted));
    }

    const auto freshLater = pairedDifferences (smallLibrary.fresh, bigLibrary.fresh);
    const auto persistedLater = pairedDifferences (smallLibrary.persisted, bigLibrary.persisted);
    std::printf ("%d packs later than %d packs, start by start:\n", big, small);
    show ("without a persisted index", freshLater);
    show ("with a persisted index", persistedLater);

    std::printf ("first pack names of %d packs later than of %d packs: %.2f s without a persisted index (goal 1.0 s), "
                 "%.2f s with one (goal 0.3 s); medians of the starts; load average %.2f at the end\n",
                 big, small, median (counted (bigLibrary.fresh)) - median (counted (smallLibrary.fresh)),
                 median (counted (bigLibrary.persisted)) - median (counted (smallLibrary.persisted)), loadAverage());

    base.deleteRecursively();
    XCloseDisplay (display);
    return 0;
}
