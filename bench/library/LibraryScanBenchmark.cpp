// Scanning a big library against the cost of merely walking the same tree with find(1), and the
// index at scale: full index, rescans, memory and the cache file.

#include "library/IndexCacheFile.h"
#include "library/LibraryIndex.h"
#include "library/LibraryJson.h"
#include "library/LibraryScanner.h"
#include "platform/AtomicFile.h"
#include "platform/RegularFile.h"
#include "tests/library/LibraryFixture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <filesystem>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Measures library scanning on generated trees in two benchmarks, each run at two pack counts.
// Both take their tree from one shared, lazily built store and make an untimed pass over it first.
// Then they time the scan or index work and a spawned find over the same tree in every iteration.
// Wall times, CPU times and heap sizes are collected by hand, and the medians are published as
// counters next to ratios against find. The index benchmark depends on its order: the index built
// first in an iteration feeds the rescans, the encoding and the load check that follow.
extern char** environ;

namespace
{
/** A temporary folder below /tmp holding one generated library per pack count, removed at exit. */
class BenchmarkLibraries
{
public:
    BenchmarkLibraries()
    {
        // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
        // string and not a literal. Afterwards it holds the name of the folder that was created.
        std::string pattern = "/tmp/vorla-bench-library-XXXXXX";
        if (::mkdtemp (pattern.data()) != nullptr)
            base = juce::File (pattern);
    }

    ~BenchmarkLibraries() { base.deleteRecursively(); }

    struct Tree
    {
        std::string root;
        std::size_t entries = 0;
    };

    // Generates the tree on the first request for a pack count and returns the stored one after
    // that, so generation falls outside the timed loops. The returned reference stays valid when
    // other sizes are added, because std::map never moves its nodes.
    const Tree& treeWithPacks (int packCount)
    {
        auto& tree = trees[packCount];
        // An empty root marks an entry that the map lookup has only just created. The root is set
        // after the library is written.
        if (tree.root.empty())
        {
            const auto folder = base.getChildFile ("packs-" + juce::String (packCount));
            tree.entries = library_fixture::writeBigLibrary (folder, packCount);
            tree.root = folder.getFullPathName().toStdString();

            // As a library left alone for a while: a rescan trusts only folder times older than
            // its previous scan by a margin.
            library_fixture::backdateTree (tree.root, 3600);
        }
        return tree;
    }

    juce::File folder() const { return base; }

private:
    juce::File base;
    std::map<int, Tree> trees;
};

// The function-local static puts off making the temporary folder until a benchmark first asks for
// a tree, and its destructor deletes the folder when the program ends normally.
BenchmarkLibraries& libraries()
{
    static BenchmarkLibraries instance;
    return instance;
}

double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

// CPU time of the calling thread alone: work done on other threads shows up in the wall times but
// not here.
double threadCpuSeconds()
{
    timespec now {};
    ::clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double> (now.tv_sec) + static_cast<double> (now.tv_nsec) * 1.0e-9;
}

// User plus system time of children that have ended and been waited for. A running child adds
// nothing, so a caller must reap its child before taking the second reading.
double childrenCpuSeconds()
{
    rusage usage {};
    ::getrusage (RUSAGE_CHILDREN, &usage);
    const auto seconds = [] (const timeval& t)
    { return static_cast<double> (t.tv_sec) + static_cast<double> (t.tv_usec) * 1.0e-6; };
    return seconds (usage.ru_utime) + seconds (usage.ru_stime);
}

struct Timing
{
    double wall = 0.0, cpu = 0.0;
};

/** Runs "find ROOT" with its output thrown away: its wall time and the CPU time it used. */
Timing timeFind (const std::string& root)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);

    std::string program = "find";
    // The spawn call needs an argument list that ends in a null pointer. The pointers refer to
    // strings owned here and by the caller, and both outlive the call.
    std::vector<char*> arguments {program.data(), const_cast<char*> (root.c_str()), nullptr};

    const auto cpuBefore = childrenCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    // Stays at zero when find cannot be started. The ratios below test for that before dividing.
    Timing timing;

    if (posix_spawnp (&child, "find", &actions, nullptr, arguments.data(), environ) == 0)
    {
        int status = 0;
        ::waitpid (child, &status, 0);
        // Read only after waitpid, since the child's CPU time joins the total when it is reaped.
        // Subtracting the earlier reading removes what previous find runs used.
        timing = {secondsSince (start), childrenCpuSeconds() - cpuBefore};
    }

    posix_spawn_file_actions_destroy (&actions);
    return timing;
}

// Takes its own copy to sort, so the caller's order is kept. With an even count it picks the upper
// of the two middle values: 1, 2, 3, 4 gives index 2, which is 3. An empty list gives 0.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Bytes currently allocated through malloc in the whole process. Callers take differences, so
// anything else allocated or freed between two readings counts as well.
std::size_t heapInUse()
{
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd; // large blocks live in their own mappings
}

// Google Benchmark's own time per iteration also covers the find run, so the counters are what
// separates the scan, the JSON and find.
void scanAgainstFind (benchmark::State& state)
{
    const auto packCount = static_cast<int> (state.range (0));
    const auto& tree = libraries().treeWithPacks (packCount);

    // One untimed round of each, so both read a warm file-system cache.
    benchmark::DoNotOptimize (alc::libraryToJson (alc::scanLibrary (tree.root)).size());
    timeFind (tree.root);

    std::vector<double> scanSeconds, jsonSeconds, totalSeconds, findSeconds, totalCpuSeconds, findCpuSeconds;
    std::size_t libraryBytes = 0, jsonBytes = 0;

    for (auto _ : state)
    {
        const auto heapBefore = heapInUse();
        const auto cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        const auto library = alc::scanLibrary (tree.root);
        const auto scanned = std::chrono::steady_clock::now();
        const auto json = alc::libraryToJson (library);
        // The total runs from the start of the scan to the end of the JSON, while the scan and
        // JSON times split that span at the scanned mark.
        totalSeconds.push_back (secondsSince (start));
        totalCpuSeconds.push_back (threadCpuSeconds() - cpuStart);
        scanSeconds.push_back (std::chrono::duration<double> (scanned - start).count());
        jsonSeconds.push_back (secondsSince (scanned));
        benchmark::DoNotOptimize (json.data());

        // Both results are still alive here, so the growth holds the library and the JSON text.
        // Taking off the string's capacity, not its size, removes all it reserved: growth of 50 MB
        // with a capacity of 20 MB leaves 30 MB for the library.
        libraryBytes = heapInUse() - heapBefore - json.capacity();
        jsonBytes = json.size();

        const auto find = timeFind (tree.root);
        findSeconds.push_back (find.wall);
        findCpuSeconds.push_back (find.cpu);
    }

    const auto total = median (totalSeconds), find = median (findSeconds);
    const auto totalCpu = median (totalCpuSeconds), findCpu = median (findCpuSeconds);
    state.counters["entries"] = static_cast<double> (tree.entries);
    state.counters["scan_json_ms"] = total * 1000.0;
    state.counters["scan_ms"] = median (scanSeconds) * 1000.0;
    state.counters["json_ms"] = median (jsonSeconds) * 1000.0;
    state.counters["find_ms"] = find * 1000.0;
    // Below 1 the scan with its JSON was faster than find: 80 ms against 100 ms gives 0.8.
    state.counters["ratio"] = find > 0.0 ? total / find : 0.0;
    state.counters["scan_json_cpu_ms"] = totalCpu * 1000.0;
    state.counters["find_cpu_ms"] = findCpu * 1000.0;
    state.counters["cpu_ratio"] = findCpu > 0.0 ? totalCpu / findCpu : 0.0;
    state.counters["library_MB"] = static_cast<double> (libraryBytes) / 1.0e6;
    state.counters["json_MB"] = static_cast<double> (jsonBytes) / 1.0e6;
    state.counters["library_per_json"] =
        jsonBytes > 0 ? static_cast<double> (libraryBytes) / static_cast<double> (jsonBytes) : 0.0;
}
std::size_t elementCount (const alc::Library& library)
{
    std::size_t count = 0;
    for (const auto& pack : library.packs)
        count += pack.elements.size();
    return count;
}

/** Adds a clip to one project folder of a pack, and takes it away again with the folder's time
    put back, so the tree is as its index saw it.
*/
class ChangedPack
{
public:
    // The folder's times are read before the clip is created, because adding an entry changes the
    // modification time that the destructor has to put back.
    ChangedPack (const std::string& root, int pack)
        : folder (root + "/" + library_fixture::bigPackId (pack) + "/" + library_fixture::bigPackId (pack) + "_alc/" +
                  library_fixture::bigElementName (0) + " Project"),
          clip (folder + "/Changed_Take_Am_120.alc")
    {
        ::stat (folder.c_str(), &before);
        if (auto* file = std::fopen (clip.c_str(), "wb"))
            std::fclose (file);
    }

    ~ChangedPack()
    {
        std::remove (clip.c_str());
        // Access time first, then modification time, as utimensat expects. This has to follow the
        // removal, which changes the folder's modification time again.
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ::utimensat (AT_FDCWD, folder.c_str(), times, 0);
    }

private:
    // The order matters: members are initialised as declared, and clip is built from folder.
    std::string folder, clip;
    struct stat before
    {
    };
};

void indexAtScale (benchmark::State& state)
{
    const auto packCount = static_cast<int> (state.range (0));
    const auto& tree = libraries().treeWithPacks (packCount);
    const auto cacheFile = libraries().folder().getChildFile ("index-" + juce::String (packCount));
    const alc::ScanControl noControl;

    // One untimed round of each, so all read a warm file-system cache.
    benchmark::DoNotOptimize (alc::indexLibrary (tree.root, noControl).index.library.packs.size());
    timeFind (tree.root);

    std::vector<double> full, find, unchanged, oneChanged, encode, load;
    std::vector<double> fullCpu, findCpu, unchangedCpu, oneChangedCpu, loadCpu, taken, takenCpu, packsLoad;
    // Sizes and read counts are overwritten in each iteration, so their counters show the last
    // one, whereas the times are medians over all of them.
    std::size_t indexBytes = 0, libraryBytes = 0, fileBytes = 0, elements = 0;
    std::size_t unchangedRead = 0, oneChangedRead = 0;

    for (auto _ : state)
    {
        const auto heapBefore = heapInUse();
        auto cpuStart = threadCpuSeconds();
        auto start = std::chrono::steady_clock::now();
        auto index = alc::indexLibrary (tree.root, noControl).index;
        full.push_back (secondsSince (start));
        fullCpu.push_back (threadCpuSeconds() - cpuStart);
        indexBytes = heapInUse() - heapBefore;
        elements = elementCount (index.library);

        {
            // The stamps' share, from a copy of them (the same allocations again).
            const auto beforeCopy = heapInUse();
            // With an index of 50 MB whose stamps take 12 MB to copy, 38 MB is put down to the
            // library. The copy is released at the end of this block.
            const auto stamps = index.stamps;
            libraryBytes = indexBytes - (heapInUse() - beforeCopy);
        }

        const auto findTiming = timeFind (tree.root);
        find.push_back (findTiming.wall);
        findCpu.push_back (findTiming.cpu);

        cpuStart = threadCpuSeconds();
        start = std::chrono::steady_clock::now();
        // Passes the index without giving it up, as the later steps still need it.
        const auto rescan = alc::reindexLibrary (tree.root, index, noControl);
        unchanged.push_back (secondsSince (start));
        unchangedCpu.push_back (threadCpuSeconds() - cpuStart);
        unchangedRead = rescan.packsRead;

        {
            // The same with the previous index given up, so its packs are moved, not copied.
            auto given = index;
            // The clock starts after the copy is made, so the cost of copying stays out of the
            // moving rescan's time.
            cpuStart = threadCpuSeconds();
            start = std::chrono::steady_clock::now();
            const auto takenRescan = alc::reindexLibrary (tree.root, std::move (given), noControl);
            taken.push_back (secondsSince (start));
            takenCpu.push_back (threadCpuSeconds() - cpuStart);
            benchmark::DoNotOptimize (takenRescan.packsRead);
        }

        {
            // Changes a pack in the middle, number 500 of 1000. The change lasts until the end of
            // this block, so the next iteration indexes the original tree again.
            const ChangedPack change (tree.root, packCount / 2);
            cpuStart = threadCpuSeconds();
            start = std::chrono::steady_clock::now();
            const auto changed = alc::reindexLibrary (tree.root, index, noControl);
            oneChanged.push_back (secondsSince (start));
            oneChangedCpu.push_back (threadCpuSeconds() - cpuStart);
            oneChangedRead = changed.packsRead;
        }

        start = std::chrono::steady_clock::now();
        const auto bytes = alc::encodeIndexCache (index);
        encode.push_back (secondsSince (start));
        fileBytes = bytes.size();
        alc::platform::replaceFileAtomically (cacheFile, bytes);

        // Loading as a new editor does: read the file, its packs for the first paint, then decode
        // the whole index.
        cpuStart = threadCpuSeconds();
        start = std::chrono::steady_clock::now();
        const auto read =
            alc::platform::readRegularFile (cacheFile.getFullPathName().toStdString(), alc::maxIndexCacheBytes);
        // A view into the bytes held by read, which must stay alive until both decodes are done.
        const auto text = read.has_value()
                              ? std::string_view (reinterpret_cast<const char*> (read->data()), read->size())
                              : std::string_view();
        const auto packs = alc::decodeIndexCachePacks (text, tree.root);
        // Both load times count from before the file is read, so the second includes the first: 5
        // ms to read, 20 ms for the packs and 80 ms for the whole index give 25 ms and 105 ms.
        packsLoad.push_back (secondsSince (start));
        const auto loaded = alc::decodeIndexCache (text, tree.root);
        load.push_back (secondsSince (start));
        loadCpu.push_back (threadCpuSeconds() - cpuStart);

        if (! packs.has_value() || packs->library.packs.size() != index.library.packs.size())
            state.SkipWithError ("the cache file's packs did not load back");

        if (! loaded.has_value() || loaded->library.packs.size() != index.library.packs.size())
            state.SkipWithError ("the cache file did not load back");
    }

    // Captures the element count by value, so it has to be defined after the loop has filled it
    // in.
    const auto perElement = [elements] (std::size_t bytes)
    { return elements > 0 ? static_cast<double> (bytes) / static_cast<double> (elements) : 0.0; };

    state.counters["elements"] = static_cast<double> (elements);
    state.counters["index_ms"] = median (full) * 1000.0;
    state.counters["find_ms"] = median (find) * 1000.0;
    state.counters["index_per_find"] = median (find) > 0.0 ? median (full) / median (find) : 0.0;
    state.counters["rescan_unchanged_ms"] = median (unchanged) * 1000.0;
    state.counters["rescan_unchanged_per_index"] = median (full) > 0.0 ? median (unchanged) / median (full) : 0.0;
    state.counters["rescan_unchanged_packs_read"] = static_cast<double> (unchangedRead);
    state.counters["rescan_one_changed_ms"] = median (oneChanged) * 1000.0;
    state.counters["rescan_one_changed_packs_read"] = static_cast<double> (oneChangedRead);
    state.counters["index_MB"] = static_cast<double> (indexBytes) / 1.0e6;
    state.counters["memory_B_per_element"] = perElement (indexBytes);
    state.counters["library_B_per_element"] = perElement (libraryBytes);
    state.counters["cache_MB"] = static_cast<double> (fileBytes) / 1.0e6;
    state.counters["disk_B_per_element"] = perElement (fileBytes);
    state.counters["cache_encode_ms"] = median (encode) * 1000.0;
    state.counters["cache_load_ms"] = median (load) * 1000.0;
    state.counters["cache_packs_load_ms"] = median (packsLoad) * 1000.0;
    state.counters["index_cpu_ms"] = median (fullCpu) * 1000.0;
    state.counters["find_cpu_ms"] = median (findCpu) * 1000.0;
    state.counters["index_per_find_cpu"] = median (findCpu) > 0.0 ? median (fullCpu) / median (findCpu) : 0.0;
    state.counters["rescan_unchanged_cpu_ms"] = median (unchangedCpu) * 1000.0;
    state.counters["rescan_unchanged_per_index_cpu"] =
        median (fullCpu) > 0.0 ? median (unchangedCpu) / median (fullCpu) : 0.0;
    state.counters["rescan_unchanged_moving_ms"] = median (taken) * 1000.0;
    state.counters["rescan_unchanged_moving_cpu_ms"] = median (takenCpu) * 1000.0;
    state.counters["rescan_one_changed_cpu_ms"] = median (oneChangedCpu) * 1000.0;
    state.counters["cache_load_cpu_ms"] = median (loadCpu) * 1000.0;
}
} // namespace

BENCHMARK (scanAgainstFind)
    ->Name ("scanLibrary+libraryToJson vs find")
    ->Arg (100)
    ->Arg (1000)
    ->Iterations (5)
    ->Unit (benchmark::kMillisecond);

// When both benchmarks run in one process, the tree of 1000 packs built for the first is used
// again here. With three iterations the median is the middle time.
BENCHMARK (indexAtScale)
    ->Name ("indexLibrary, reindexLibrary and the index cache")
    ->Arg (1000)
    ->Arg (10000)
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
