// Writes the seeds of fuzz_index_cache: the cache file of a small generated library (names that
// are not UTF-8, project folders, loose clips, renders, a missing cover), moved to the fuzzer's
// root, whole and as the part the fuzzer seals itself.
//
//     make_index_cache_seeds OUTPUT_FOLDER

#include "library/IndexCacheFile.h"
#include "tests/library/LibraryFixture.h"

#include <cstdio>
#include <cstdlib>

namespace
{
void moveRoot (std::string& path, const std::string& from, const std::string& to)
{
    if (path.compare (0, from.size(), from) == 0)
        path = to + path.substr (from.size());
}

/** The index as if scanned at "/vorla-fuzz-library", at fixed times, so the seeds do not change
    from run to run.
*/
alc::LibraryIndex movedIndex (alc::LibraryIndex index, const std::string& from)
{
    const std::string to = "/vorla-fuzz-library";
    index.library.rootPath = to;
    index.scannedAtNs = 1700000000000000000;

    for (auto& pack : index.library.packs)
    {
        moveRoot (pack.coverPath, from, to);
        for (auto& element : pack.elements)
        {
            moveRoot (element.alcPath, from, to);
            for (auto& render : element.renders)
                moveRoot (render.second, from, to);
        }
    }

    for (auto& stamp : index.stamps)
    {
        stamp.modifiedNs = 1600000000000000000;
        for (auto& subfolder : stamp.subfolders)
            subfolder.modifiedNs =
                subfolder.modifiedNs == alc::PackFolderStamp::absent ? subfolder.modifiedNs : 1600000000123456789;
    }

    return index;
}

void write (const juce::File& file, const std::string& bytes)
{
    if (! file.replaceWithData (bytes.data(), bytes.size()))
        std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: make_index_cache_seeds OUTPUT_FOLDER\n");
        return 2;
    }

    const auto output = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    output.createDirectory();

    const auto temporary = juce::File::createTempFile ("index-seeds");
    library_fixture::PackShape shape;
    shape.elements = 3;
    shape.projectFolders = 1;
    shape.renderTempos = {120, 140};
    library_fixture::writeBigLibrary (temporary, 2, shape);

    const auto rootBytes = temporary.getFullPathName().toStdString();
    library_fixture::makeTreeOfBytes (rootBytes,
                                      {{"Caf\xe9_Am_120_1_0/Caf\xe9_Am_120_1_0_alc/Pi\xf1o_Am_120.alc", ""},
                                       {"Caf\xe9_Am_120_1_0/Caf\xe9_Am_120_1_0_Render/Pi\xf1o_Am_120_98.ogg", ""},
                                       {"Caf\xe9_Am_120_1_0/_Checked_by_Me.txt", ""}});

    const auto scanned = alc::indexLibrary (rootBytes, {});
    temporary.deleteRecursively();

    const auto file = alc::encodeIndexCache (movedIndex (scanned.index, rootBytes));
    if (file.size() < 24 || scanned.index.library.packs.size() != 3)
    {
        std::fprintf (stderr, "the generated library did not index as expected\n");
        return 1;
    }

    // The part between the header (magic text, version) and the checksum.
    const auto body = file.substr (16, file.size() - 24);
    write (output.getChildFile ("whole-file"), std::string (1, '\0') + file);
    write (output.getChildFile ("sealed-body"), "\x01" + body);

    alc::LibraryIndex empty;
    empty.library.rootPath = "/vorla-fuzz-library";
    const auto emptyFile = alc::encodeIndexCache (empty);
    write (output.getChildFile ("sealed-empty-library"), "\x01" + emptyFile.substr (16, emptyFile.size() - 24));
    return 0;
}
