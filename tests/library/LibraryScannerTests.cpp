// Scanning library folders on disk into packs, elements and renders.

#include "library/LibraryScanner.h"
#include "tests/TestUtilities.h"
#include "tests/library/LibraryFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

#if defined(_WIN32)
#include "platform/windows/Win32.h"
#endif

namespace
{
using library_fixture::makeTree;

// Builds an expected path from a root and a relative path written with "/". The text is decoded as
// UTF-8 since some tests use names with umlauts. Names that are not UTF-8 cannot go through here,
// so the test for those joins its paths by hand.
std::string pathOf (const juce::File& root, const std::string& relative)
{
    return root.getChildFile (juce::String::fromUTF8 (relative.c_str())).getFullPathName().toStdString();
}

// Keeps the library's order, so comparing the result checks the sorting as well as the contents.
std::vector<std::string> packNames (const alc::Library& library)
{
    std::vector<std::string> names;
    for (const auto& pack : library.packs)
        names.push_back (pack.name);
    return names;
}

std::vector<std::string> elementNames (const alc::Pack& pack)
{
    std::vector<std::string> names;
    for (const auto& element : pack.elements)
        names.push_back (element.name);
    return names;
}

// Returns a pointer into the pack, valid as long as the pack lives and is not changed, or null
// when no element has the name. Callers assert on null before they use it.
const alc::Element* findElement (const alc::Pack& pack, const std::string& name)
{
    const auto it =
        std::find_if (pack.elements.begin(), pack.elements.end(), [&] (const auto& e) { return e.name == name; });
    return it != pack.elements.end() ? &*it : nullptr;
}

// A scan that cannot read its root gives an empty library that still carries the root as asked
// for. The result does not say why, so the three cases look alike here.
TEST (LibraryScanner, MissingOrFileRootGivesNoPacks)
{
    const auto folder = testing_utilities::freshFolder ("scan-roots");
    makeTree (folder, {"file_Am_120_1_0"});

    for (const auto& root : {pathOf (folder, "missing"), pathOf (folder, "file_Am_120_1_0"), std::string()})
    {
        const auto library = alc::scanLibrary (root);
        EXPECT_EQ (library.rootPath, root);
        EXPECT_TRUE (library.packs.empty());
    }
}

// Covers the folder name rules: which names make a pack, how the name is cut into fields, and
// which reason is given for each folder passed over.
TEST (LibraryScanner, AcceptsPackFoldersByNameAndSortsThemByteWise)
{
    const auto root = testing_utilities::freshFolder ("scan-packs");
    makeTree (root, {
                        "apple_120_1_0/",
                        "Zebra_Fm_124_1_3/",
                        "Midnight Drive_Am_120_1_0/",
                        "Midnight Drive_120_2_1/",
                        ".Hidden_Am_120_1_0/",
                        "Sunset_1_0/",
                        "Sunset_Am_0_1_0/",
                        "Sunset_Am_fast_1_0/",
                        "Huge_Am_99999999999_1_0/",
                        "Loose_Am_120_1_0", // a file, not a folder
                        "Stray_Clip_120.alc",
                    });

    // The root as given is kept, even with a trailing separator.
    const auto rootText = root.getFullPathName().toStdString() + "/";
    std::vector<alc::SkippedFolder> skipped;
    // This overload also reports the folders it did not accept. The last check of the test makes
    // sure that asking for them does not change the packs found.
    const auto library = alc::scanLibrary (rootText, skipped);

    EXPECT_EQ (library.rootPath, rootText);
    // Bytes are compared, not letters, so capitals come before small letters and "apple" lands
    // after "Zebra".
    EXPECT_EQ (packNames (library), (std::vector<std::string> {"Midnight Drive", "Midnight Drive", "Zebra", "apple"}));

    const auto& zebra = library.packs[2];
    // The name is read from its end: 1 and 3 give version 1.3, then comes tempo 124, then the key
    // Fm, and what is left is the name. The key may be missing, as in "Midnight Drive_120_2_1".
    EXPECT_EQ (zebra.id, "Zebra_Fm_124_1_3");
    EXPECT_EQ (zebra.key, "Fm");
    EXPECT_EQ (zebra.bpm, 124);
    EXPECT_EQ (zebra.version, "1.3");
    EXPECT_TRUE (zebra.elements.empty()); // no element folder: listed without elements
    EXPECT_EQ (zebra.coverPath, "");

    // Equal names come in listing order, which is by folder name.
    EXPECT_EQ (library.packs[0].id, "Midnight Drive_120_2_1");
    // After the common "Midnight Drive_" the digit 1 sorts before the letter A, so the pack
    // without a key comes first.
    EXPECT_EQ (library.packs[1].id, "Midnight Drive_Am_120_1_0");

    // Copied into pairs so that names, reasons and order are checked in one comparison.
    std::vector<std::pair<std::string, std::string>> reasons;
    for (const auto& folder : skipped)
        reasons.emplace_back (folder.name, folder.reason);

    // The file and the loose clip are missing from this list because only folders are reported.
    // "Sunset_1_0" has 3 tokens, one short of name, tempo and two version numbers. 99999999999 is
    // made of digits but does not fit an int, which earns it a reason of its own.
    EXPECT_EQ (reasons, (std::vector<std::pair<std::string, std::string>> {
                            {".Hidden_Am_120_1_0", "hidden (name begins with a full stop)"},
                            {"Huge_Am_99999999999_1_0", "no tempo (tempo too large)"},
                            {"Sunset_1_0", "fewer than 4 tokens"},
                            {"Sunset_Am_0_1_0", "tempo 0"},
                            {"Sunset_Am_fast_1_0", "no tempo"},
                        }));

    // The plain scan reads the same.
    EXPECT_EQ (packNames (alc::scanLibrary (rootText)), packNames (library));
}

// Builds one pack whose element folder mixes project folders, loose clips and things that are
// neither, then checks which clips become elements and which file each element points to.
TEST (LibraryScanner, CollectsProjectFoldersAndLooseClips)
{
    const auto root = testing_utilities::freshFolder ("scan-elements");
    const std::string id = "Night_Am_120_1_0";
    // Ends in "/" so that names can be appended directly. The element folder repeats the full pack
    // id before "_alc"; under another name it would not be found.
    const auto alc = id + "/" + id + "_alc/";

    makeTree (root, {
                        // Two clips: the first by name counts, named after the clip, not the folder.
                        alc + "Project One/Synth_Lead_Am_120_Operator.alc",
                        alc + "Project One/Bass_Line_Am_120_Operator.alc",
                        alc + "Project One/Samples/",
                        // Samples as a file is no project folder.
                        alc + "Project Two/Kick_Punchy_128.alc",
                        alc + "Project Two/Samples",
                        // No clip, no element; a hidden project folder is not read.
                        alc + "Project Empty/Samples/",
                        alc + ".Project Hidden/Vox_Hidden_Am.alc",
                        // Loose clips, one of them already taken by a project folder.
                        alc + "Kick_Punchy_128.alc",
                        alc + "Perc_Shaker_100.ALC",
                        alc + ".Secret_Loop_90.alc",
                        alc + "Drums_Break_96_Drum_Rack.alc",
                        alc + "Drums_Break_96_Drum_Rack.Alc",
                        alc + "notes.txt",
                        alc + "Folder.alc/",
                        // Clips outside the element folder are no elements.
                        id + "/Stray_Clip_120.alc",
                    });

    const auto library = alc::scanLibrary (root.getFullPathName().toStdString());
    // Fatal, as the next line takes the first pack.
    ASSERT_EQ (library.packs.size(), 1u);
    const auto& pack = library.packs[0];

    // Five elements remain. "Synth_Lead" is missing because "Bass_Line" sorts before it in the
    // same project folder, and "Kick_Punchy_128" appears once although two files bear the name.
    // The hidden loose clip stays, unlike the hidden project folder, and sorts first because of
    // its full stop.
    EXPECT_EQ (elementNames (pack),
               (std::vector<std::string> {".Secret_Loop_90", "Bass_Line_Am_120_Operator", "Drums_Break_96_Drum_Rack",
                                          "Kick_Punchy_128", "Perc_Shaker_100"}));

    // No render folder: every element is listed without renders.
    for (const auto& e : pack.elements)
        EXPECT_TRUE (e.renders.empty()) << e.name;

    const auto* bass = findElement (pack, "Bass_Line_Am_120_Operator");
    ASSERT_NE (bass, nullptr);
    EXPECT_TRUE (bass->hasProjectFolder);
    EXPECT_EQ (bass->alcPath, pathOf (root, alc + "Project One/Bass_Line_Am_120_Operator.alc"));
    // The element name is cut at the underscores: Bass, Line, Am, 120, Operator fill category,
    // subcategory, key, tempo and device in turn.
    EXPECT_EQ (bass->category, "Bass");
    EXPECT_EQ (bass->subcategory, "Line");
    EXPECT_EQ (bass->key, "Am");
    EXPECT_EQ (bass->bpm, 120);
    EXPECT_EQ (bass->device, "Operator");

    const auto* kick = findElement (pack, "Kick_Punchy_128");
    ASSERT_NE (kick, nullptr);
    // The clip lies in a subfolder, but its Samples entry is a file, so the flag stays false.
    // Lying in a folder is not enough to set it.
    EXPECT_FALSE (kick->hasProjectFolder);
    // The path shows which of the two files won: the one in the subfolder comes before the loose
    // clip of the same name.
    EXPECT_EQ (kick->alcPath, pathOf (root, alc + "Project Two/Kick_Punchy_128.alc"));

    const auto* perc = findElement (pack, "Perc_Shaker_100");
    ASSERT_NE (perc, nullptr);
    // The extension is matched without regard to case, yet the path keeps the spelling found on
    // disk.
    EXPECT_EQ (perc->alcPath, pathOf (root, alc + "Perc_Shaker_100.ALC"));
    EXPECT_FALSE (perc->hasProjectFolder);

    // Of two loose clips with one base name, the first by name stays. Where the file system
    // ignores case (Windows) the second name opened the first file, so there is one clip, and
    // its path is the name the folder lists.
    const auto* drums = findElement (pack, "Drums_Break_96_Drum_Rack");
    ASSERT_NE (drums, nullptr);
    // Asks the file system itself: the name in capitals was never created, so finding it means
    // that case is ignored. This also holds for a folder set up differently from the platform's
    // usual way.
    const auto ignoresCase = root.getChildFile (alc + "KICK_PUNCHY_128.ALC").existsAsFile();
    // Where case counts, both files exist and ".Alc" wins, since A sorts before a. Where it does
    // not, the file created first keeps its spelling ".alc".
    EXPECT_EQ (drums->alcPath,
               pathOf (root, alc + (ignoresCase ? "Drums_Break_96_Drum_Rack.alc" : "Drums_Break_96_Drum_Rack.Alc")));
}

// One element gets a row of render files that differ in a single detail each, so every accepted or
// refused form can be told apart in the resulting map.
TEST (LibraryScanner, AttachesRendersByElementNameAndTempo)
{
    const auto root = testing_utilities::freshFolder ("scan-renders");
    const std::string id = "Night_Am_120_1_0";
    const auto alc = id + "/" + id + "_alc/";
    const auto render = id + "/" + id + "_Render/";
    const std::string bass = "Bass_Wobble_Fm_140_Wavetable";

    // The refused forms are: extension in capitals, tempo too large, not a number or empty,
    // another file type, a folder with a render's name, a file named after the pack, an unknown
    // element, and a name with no tempo.
    makeTree (root, {
                        alc + bass + ".alc",
                        alc + "Kick_120.alc",
                        render + bass + "_120.ogg",
                        render + bass + "_0120.ogg",
                        render + bass + "_133.ogg",
                        render + bass + "_0.ogg",
                        render + bass + "_145.OGG",
                        render + bass + "_99999999999.ogg",
                        render + bass + "_fast.ogg",
                        render + bass + "_.ogg",
                        render + bass + "_150.wav",
                        render + bass + "_160.ogg/",
                        render + id + "_120.ogg",
                        render + "Unknown_Element_120.ogg",
                        render + "Kick.ogg",
                        render + "Kick_120_133.ogg",
                    });

    const auto library = alc::scanLibrary (root.getFullPathName().toStdString());
    ASSERT_EQ (library.packs.size(), 1u);
    const auto& pack = library.packs[0];

    // Three renders are left, for tempos 0, 133 and 120. Tempo 0 is valid here, though a pack
    // folder with tempo 0 is refused. The extension must be in small letters, so "_145.OGG" is
    // missing although clips accept ".ALC".
    const auto* wobble = findElement (pack, bass);
    ASSERT_NE (wobble, nullptr);
    // 120 and 0120 are one tempo: the later by name (…_120.ogg) wins.
    EXPECT_EQ (wobble->renders, (alc::RenderMap {{0, pathOf (root, render + bass + "_0.ogg")},
                                                 {120, pathOf (root, render + bass + "_120.ogg")},
                                                 {133, pathOf (root, render + bass + "_133.ogg")}}));

    // Only the digits after the last underscore are the tempo; the rest names the element.
    const auto* kick = findElement (pack, "Kick_120");
    ASSERT_NE (kick, nullptr);
    // "Kick_120_133" splits into element "Kick_120" and tempo 133. Cutting at the first underscore
    // would look for an element "Kick" and lose the render.
    EXPECT_EQ (kick->renders, (alc::RenderMap {{133, pathOf (root, render + "Kick_120_133.ogg")}}));
}

// Follows names with umlauts and accents through every part of a pack: its folder, markers, cover,
// clip and render.
TEST (LibraryScanner, ReadsMetadataCoverAndNonAsciiNames)
{
    const auto root = testing_utilities::freshFolder ("scan-metadata");
    const std::string id = "Nacht Café_Gsm_98_1_0";
    const std::string element = "Synth_Ümlaut Pad_Gsm_98_Wavetable";

    makeTree (root, {
                        id + "/_Author_Jürgen_Ström.txt",
                        id + "/_Genre_Deep_House.txt",
                        id + "/_Checked_by_QA_Desk.txt",
                        id + "/" + id + "_Cover/Umschlag.PNG",
                        id + "/" + id + "_alc/" + element + ".alc",
                        id + "/" + id + "_Render/" + element + "_98.ogg",
                    });

    const auto library = alc::scanLibrary (root.getFullPathName().toStdString());
    ASSERT_EQ (library.packs.size(), 1u);
    const auto& pack = library.packs[0];

    EXPECT_EQ (pack.id, id);
    // The space belongs to the folder name itself and stays, since only underscores separate the
    // fields.
    EXPECT_EQ (pack.name, "Nacht Café");
    // Marker files carry their value in the file name: what follows "_Author_" up to the
    // extension, with underscores turned into spaces. The files are empty, so nothing can come
    // from their contents.
    EXPECT_EQ (pack.author, "Jürgen Ström");
    EXPECT_EQ (pack.genre, "Deep House");
    EXPECT_EQ (pack.checkedBy, "QA Desk");
    // The cover may have any base name, and its extension may be in capitals.
    EXPECT_EQ (pack.coverPath, pathOf (root, id + "/" + id + "_Cover/Umschlag.PNG"));
    ASSERT_EQ (pack.elements.size(), 1u);
    EXPECT_EQ (pack.elements[0].subcategory, "Ümlaut Pad");
    // at() throws when tempo 98 is missing, which fails the test; operator[] could not be used on
    // the constant map.
    EXPECT_EQ (pack.elements[0].renders.at (98), pathOf (root, id + "/" + id + "_Render/" + element + "_98.ogg"));
}

// Names are handled as bytes from the listing to the result. A detour through a text type would
// replace or drop the odd ones, and the stored path would no longer open the file.
TEST (LibraryScanner, KeepsNamesThatAreNotUtf8AsTheirBytes)
{
#if defined(_WIN32)
    // Wine keeps names as UTF-8 on the Linux file system below it, so it cannot store these.
    if (::GetProcAddress (::GetModuleHandleW (L"ntdll.dll"), "wine_get_version") != nullptr)
        GTEST_SKIP() << "Wine cannot make names with unpaired surrogates, which Windows can";

    // Windows names are UTF-16: the ones no UTF-8 text can carry hold unpaired surrogates, here
    // U+DCE9, U+DCFC and U+DCE8, which the library keeps as their WTF-8 bytes.
    const std::string e = "\xed\xb3\xa9", u = "\xed\xb3\xbc", eGrave = "\xed\xb3\xa8";
#else
    // Latin-1 names, as a pack unzipped from a Windows archive has them.
    const std::string e = "\xe9", u = "\xfc", eGrave = "\xe8";
#endif
    // The expected paths are joined by hand, as juce::File cannot hold these names. The library
    // joins with the system's separator, so a fixed "/" would fail on Windows.
    const auto sep = std::string (1, static_cast<char> (juce::File::getSeparatorChar()));
    const auto root = testing_utilities::freshFolder ("scan-latin1").getFullPathName().toStdString();
    const std::string id = "Caf" + e + " Noir_Am_120_1_0";
    // Put together from pieces because the odd character has other bytes on Windows than
    // elsewhere. The subcategory checked below is the second token, with that character inside it.
    const std::string element = "Bass_R" + e + "sonance_Am_120_Operator";
    library_fixture::makeTreeOfBytes (root, {
                                                {id + "/_Author_J" + u + "rgen.txt", ""},
                                                {id + "/" + id + "_Cover/Pochette " + e + "t" + e + ".png", "png"},
                                                {id + "/" + id + "_alc/" + element + ".alc", "clip"},
                                                {id + "/" + id + "_Render/" + element + "_120.ogg", "ogg"},
                                            });

    const auto library = alc::scanLibrary (root);
    ASSERT_EQ (library.packs.size(), 1u);
    const auto& pack = library.packs[0];
    EXPECT_EQ (pack.id, id);
    EXPECT_EQ (pack.name, "Caf" + e + " Noir");
    EXPECT_EQ (pack.author, "J" + u + "rgen");
    // The whole path is compared, so every level has to keep its bytes: the pack folder, the cover
    // folder and the file.
    EXPECT_EQ (pack.coverPath, root + sep + id + sep + id + "_Cover" + sep + "Pochette " + e + "t" + e + ".png");
    ASSERT_EQ (pack.elements.size(), 1u);
    EXPECT_EQ (pack.elements[0].name, element);
    EXPECT_EQ (pack.elements[0].subcategory, "R" + e + "sonance");
    EXPECT_EQ (pack.elements[0].alcPath, root + sep + id + sep + id + "_alc" + sep + element + ".alc");
    EXPECT_EQ (pack.elements[0].renders,
               (alc::RenderMap {{120, root + sep + id + sep + id + "_Render" + sep + element + "_120.ogg"}}));

    // A root that is itself no UTF-8 text is read by its bytes.
    const auto latinRoot = root + sep + "Biblioth" + eGrave + "que";
    // This folder lies below the first root, which is harmless only because that root has been
    // scanned already.
    library_fixture::makeTreeOfBytes (latinRoot, {{id + "/" + id + "_alc/" + element + ".alc", "clip"}});
    const auto fromLatinRoot = alc::scanLibrary (latinRoot);
    EXPECT_EQ (fromLatinRoot.rootPath, latinRoot);
    ASSERT_EQ (fromLatinRoot.packs.size(), 1u);
    ASSERT_EQ (fromLatinRoot.packs[0].elements.size(), 1u);
    EXPECT_EQ (fromLatinRoot.packs[0].elements[0].alcPath,
               latinRoot + sep + id + sep + id + "_alc" + sep + element + ".alc");
}

// The pack in the root is itself a link, and its element folder holds a real clip, a link to a
// clip elsewhere and a link to nothing.
TEST (LibraryScanner, FollowsSymbolicLinks)
{
    const auto base = testing_utilities::freshFolder ("scan-links");
    const std::string id = "Linked_Am_120_1_0";
    // The real pack and the linked clip lie outside "root", so the scan can reach them only by
    // following the links.
    makeTree (base, {"elsewhere/" + id + "/" + id + "_alc/Bass_Line_120.alc", "clips/Kick_Hard_128.alc", "root/"});

    const auto root = base.getChildFile ("root");
#if defined(_WIN32)
    // createSymbolicLink is called on the target and takes the place of the link as its argument.
    // A refusal skips the test here, since it says nothing about the scanner.
    if (! base.getChildFile ("elsewhere/" + id).createSymbolicLink (root.getChildFile (id), true))
        GTEST_SKIP() << "this system made no symbolic link (Wine cannot, and Windows lets only "
                        "administrators or developer mode make them)";
#else
    ASSERT_TRUE (base.getChildFile ("elsewhere/" + id).createSymbolicLink (root.getChildFile (id), true));
#endif
    // This path leads through the pack link made just before, so the new link really lands in the
    // pack below "elsewhere". The order of the two steps cannot be swapped.
    ASSERT_TRUE (base.getChildFile ("clips/Kick_Hard_128.alc")
                     .createSymbolicLink (root.getChildFile (id + "/" + id + "_alc/Kick_Hard_128.alc"), true));
    // "missing.alc" is never created, which makes the link a dangling one.
    ASSERT_TRUE (base.getChildFile ("missing.alc")
                     .createSymbolicLink (root.getChildFile (id + "/" + id + "_alc/Broken_Link_90.alc"), true));

    const auto library = alc::scanLibrary (root.getFullPathName().toStdString());
    ASSERT_EQ (library.packs.size(), 1u);
    // A dangling link is still a file of the listing, as with the framework's iterator.
    EXPECT_EQ (elementNames (library.packs[0]),
               (std::vector<std::string> {"Bass_Line_120", "Broken_Link_90", "Kick_Hard_128"}));
    // The path runs through the link, below the scanned root, and is not replaced by the place the
    // link points to.
    EXPECT_EQ (library.packs[0].elements[0].alcPath, pathOf (root, id + "/" + id + "_alc/Bass_Line_120.alc"));
}

TEST (LibraryScanner, RelativeRootIsReadFromTheWorkingFolder)
{
    const auto base = testing_utilities::freshFolder ("scan-relative");
    makeTree (base, {"lib/Night_Am_120_1_0/Night_Am_120_1_0_alc/Kick_120.alc"});

    // The working folder belongs to the whole process, so it is saved here and put back right
    // after the scan. The checks come later on purpose: a failing ASSERT leaves the test at once
    // and would otherwise strand the following tests in this folder.
    const auto previous = juce::File::getCurrentWorkingDirectory();
    base.setAsCurrentWorkingDirectory();
    const auto library = alc::scanLibrary ("lib");
    previous.setAsCurrentWorkingDirectory();

    // The root stays as given, while the clip path below is absolute, so it still opens after the
    // working folder has changed.
    EXPECT_EQ (library.rootPath, "lib");
    ASSERT_EQ (library.packs.size(), 1u);
    ASSERT_EQ (library.packs[0].elements.size(), 1u);
    EXPECT_EQ (library.packs[0].elements[0].alcPath,
               pathOf (base, "lib/Night_Am_120_1_0/Night_Am_120_1_0_alc/Kick_120.alc"));
}

} // namespace
