/*
 * Compares the number formatting functions with printf, whose output depends on the locale. The
 * reference texts are collected first, then a comma-decimal locale is switched on and the same
 * values are formatted again, so a function that followed the locale would differ at once. A
 * second test covers buffers that are too small.
 */
#include "support/NumberFormat.h"
#include "tests/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{
std::string printed (const char* format, double value, int decimals = 0)
{
    // The longest text is 1.0e300 with 9 decimals: 301 digits, a point, 9 digits and the closing
    // NUL make 312 characters.
    char text[400];
    std::snprintf (text, sizeof (text), format, decimals, value);
    return text;
}
} // namespace

TEST (NumberFormat, WritesWhatPrintfWritesInTheCLocaleWhateverTheThreadsLocale)
{
    const double values[] = {0.0,
                             -0.0,
                             1.0884353741,
                             48000.0,
                             44100.5,
                             120.0,
                             1.0e6,
                             123456.7,
                             1.0e-5,
                             -659663.0,
                             0.00005,
                             2.5,
                             1.0e300,
                             -1.0e-300,
                             std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN()};

    // The reference: printf in the C locale, this thread's locale before the switch.
    std::vector<std::string> general, fixed;
    // Must run before CommaDecimalLocale is constructed, or the references would hold commas
    // themselves.
    for (auto value : values)
    {
        general.push_back (printed ("%.*g", value, 6));
        for (int decimals : {0, 1, 3, 4, 9})
            fixed.push_back (printed ("%.*f", value, decimals));
    }

    const CommaDecimalLocale german;
    ASSERT_TRUE (german.active()) << "scripts/setup generates the de_DE.UTF-8 locale";
    EXPECT_EQ (printed ("%.*f", 1.0884353741, 4), "1,0884") << "printf follows the thread's locale";

    // These indices walk the references in the order they were pushed, so both loops must keep the
    // same values and the same list of decimals.
    size_t g = 0, f = 0;
    for (auto value : values)
    {
        EXPECT_EQ (alc::formatGeneral (value).toStdString(), general[g++]) << value;
        for (int decimals : {0, 1, 3, 4, 9})
            EXPECT_EQ (alc::formatFixed (value, decimals).toStdString(), fixed[f++]) << value << " " << decimals;
    }

    EXPECT_EQ (alc::formatFixed (1.0884353741, 4), "1.0884");
    EXPECT_EQ (alc::formatGeneral (1.0884353741), "1.08844");
    EXPECT_EQ (alc::formatGeneral (1.0e6), "1e+06");
}

TEST (NumberFormat, WritesNothingWhereTheTextDoesNotFit)
{
    char text[8];
    // The text "123456.789" needs 10 characters and the buffer has 8; returning the start pointer
    // means nothing was written.
    EXPECT_EQ (alc::writeFixed (text, text + sizeof (text), 123456.789, 3), text);
    EXPECT_EQ (alc::writeGeneral (text, text + 3, 48000.0), text);

    const char* end = alc::writeFixed (text, text + sizeof (text), 1.5, 2);
    const char* begin = text;
    // The returned end marks the length, so the string is built from the range and needs no
    // closing NUL.
    EXPECT_EQ (std::string (begin, end), "1.50");
}
