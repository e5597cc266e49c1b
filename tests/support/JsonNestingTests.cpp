#include "support/JsonNesting.h"

#include <gtest/gtest.h>

#include <string>

TEST (JsonNesting, CountsArraysAndObjectsOutsideStringsAsJucesParserReadsThem)
{
    struct Case
    {
        std::string text;
        int maxDepth;
        bool deeper;
    };

    const auto deep = [] (int depth) { return std::string (static_cast<size_t> (depth), '[') + "1"; };

    const Case cases[] = {
        {"", 0, false},
        {"1", 0, false},
        {"[]", 0, true},
        {"[[{}]]", 3, false},
        {"[[{}]]", 2, true},
        {R"(["[[[[", "]]]]"])", 1, false}, // brackets inside double quotes
        {R"(['[[[[', ']]]]'])", 1, false}, // and inside single quotes
        {R"(["\"[[[["])", 1, false},       // an escaped quote does not end the string
        {R"(['\'[[[['])", 1, false},
        {"{'a':'\"', 'b':[[[[1]]]]}", 4, true},      // a double quote inside single quotes opens nothing
        {"{\"a\":\"'\", \"b\":[[[[1]]]]}", 4, true}, // and the other way round
        {"]]]][[", 1, true},                         // closing first never buys depth
        {deep (100000), 64, true},
    };

    for (const auto& c : cases)
        EXPECT_EQ (alc::jsonNestsDeeperThan (c.text, c.maxDepth), c.deeper) << c.text.substr (0, 40);
}
