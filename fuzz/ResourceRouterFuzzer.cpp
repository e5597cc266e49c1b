// Feeds arbitrary request paths to the resource router over a small library and UI folder,
// next to files that must never be served. Any answer carrying their marker is a leak.

#include "content/LocalContentProvider.h"
#include "content/ResourceRouter.h"
#include "tests/content/ContentFixture.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace
{
struct Setup
{
    Setup()
    {
        const char* base = std::getenv ("TMPDIR");
        std::string pattern = std::string (base != nullptr ? base : "/tmp") + "/vorla-fuzz-XXXXXX";
        if (::mkdtemp (pattern.data()) == nullptr)
            std::abort();

        folder = juce::File (pattern);
        tree = content_fixture::createTree (folder.getChildFile ("tree"));
        provider = std::make_shared<alc::LocalContentProvider> (tree.library.getFullPathName().toStdString());

        auto settingsObject = std::make_unique<juce::DynamicObject>();
        settingsObject->setProperty ("theme", "dark");
        settings = juce::var (settingsObject.release());

        router = std::make_unique<ResourceRouter> ([this] { return provider->getLibraryJson(); },
                                                   [] { return std::vector<float> {0.5f}; },
                                                   [this] { return settings; }, [] { return 120; },
                                                   [] { return juce::var ("system"); }, [this] { return provider; },
                                                   [] {
                                                       return ResourceRouter::PreviewState {0.5f, false};
                                                   },
                                                   [this] { return tree.ui; });

        // Inputs name the fixture's absolute folders through short tokens, so the fuzzer can
        // reach them without knowing where the temporary folder lies.
        tokens = {{"{L}", tree.library.getFullPathName().toStdString()},
                  {"{U}", tree.ui.getFullPathName().toStdString()},
                  {"{O}", tree.outside.getFullPathName().toStdString()},
                  {"{B}", tree.base.getFullPathName().toStdString()}};
    }

    ~Setup() { folder.deleteRecursively(); }

    std::string expand (std::string input) const
    {
        for (const auto& [token, path] : tokens)
            for (auto at = input.find (token); at != std::string::npos; at = input.find (token, at + path.size()))
                input.replace (at, token.size(), path);
        return input;
    }

    juce::File folder;
    content_fixture::Tree tree;
    std::shared_ptr<alc::LocalContentProvider> provider;
    juce::var settings;
    std::unique_ptr<ResourceRouter> router;
    std::vector<std::pair<std::string, std::string>> tokens;
};

Setup& setup()
{
    static Setup instance;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    if (size > 4096)
        return 0;

    // Any bytes at all: the router checks the request path itself before making text of it.
    const auto path = setup().expand ({reinterpret_cast<const char*> (data), size});
    const auto answer = setup().router->handleRequest (path);
    if (! answer.has_value())
        return 0;

    const auto* bytes = reinterpret_cast<const char*> (answer->data.data());
    const auto* end = bytes + answer->data.size();
    const auto* marker = content_fixture::secretMarker;
    if (std::search (bytes, end, marker, marker + std::strlen (marker)) != end)
    {
        std::fprintf (stderr, "request \"%s\" was answered with bytes of a file outside the library and UI folders\n",
                      path.c_str());
        std::abort();
    }
    return 0;
}
