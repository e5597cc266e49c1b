// The files a library lists, looked up by the text the page was given, and listed only once
// someone asks.

#include "library/ListedPaths.h"
#include "support/PathText.h"

#include <gtest/gtest.h>

namespace
{
/** One pack with a cover and an element with a clip and a render, one name no UTF-8 text. */
alc::Library smallLibrary()
{
    alc::Element element;
    element.name = "Bass_Am_120";
    element.alcPath = "/lib/P_Am_120_1_0/P_Am_120_1_0_alc/Bass_Am_120.alc";
    element.renders[120] = "/lib/P_Am_120_1_0/P_Am_120_1_0_Render/Bass_Am_120_120.ogg";

    alc::Pack pack;
    pack.coverPath = "/lib/P_Am_120_1_0/P_Am_120_1_0_Cover/caf\xe9.png";
    pack.elements.push_back (element);

    alc::Pack withoutCover;
    withoutCover.coverPath = {};

    alc::Library library;
    library.packs = {pack, withoutCover};
    return library;
}
} // namespace

TEST (ListedPaths, AreListedOnlyWhenFirstAskedForAndThenFoundWithoutWaiting)
{
    const auto library = smallLibrary();
    const auto& pack = library.packs[0];
    const auto& element = pack.elements[0];
    const alc::ListedPathsOnFirstUse listed (library);

    // Made with the library, which a new index publishes at once: nothing is listed yet, and
    // asking without waiting says so rather than listing them.
    EXPECT_EQ (listed.ifBuilt(), nullptr);
    EXPECT_EQ (listed.ifBuilt(), nullptr);

    EXPECT_EQ (listed.cover (alc::pathText (pack.coverPath)), pack.coverPath);
    const auto* built = listed.ifBuilt();
    ASSERT_NE (built, nullptr);
    EXPECT_EQ (built, &listed.get());

    EXPECT_EQ (built->clip (alc::pathText (element.alcPath)), element.alcPath);
    EXPECT_EQ (built->render (alc::pathText (element.renders.at (120))), element.renders.at (120));

    // Each kind by its own list, never another's; an empty path and an unlisted one are not there.
    EXPECT_FALSE (built->render (alc::pathText (element.alcPath)).has_value());
    EXPECT_FALSE (built->cover (alc::pathText (element.renders.at (120))).has_value());
    EXPECT_FALSE (built->cover ("").has_value());
    EXPECT_FALSE (built->clip ("/lib/P_Am_120_1_0/P_Am_120_1_0_alc/Other.alc").has_value());
    // The byte that is no UTF-8 is named by its path text only.
    EXPECT_FALSE (built->cover (pack.coverPath).has_value());
}
