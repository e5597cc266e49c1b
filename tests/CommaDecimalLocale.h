#pragma once

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

/** Switches the calling thread, and only it, to German number formatting (a comma before the
    decimals, "de_DE.UTF-8", which scripts/setup generates) for the object's lifetime, as a
    host running in a German locale would. The process locale is never touched.
*/
class CommaDecimalLocale
{
public:
#if defined(_WIN32)
    // Windows keeps a locale per thread once asked to; its C runtime names German "German_Germany".
    CommaDecimalLocale()
        : previousMode (_configthreadlocale (_ENABLE_PER_THREAD_LOCALE))
    {
        if (const char* current = std::setlocale (LC_ALL, nullptr))
            std::snprintf (previous, sizeof (previous), "%s", current);
        std::setlocale (LC_ALL, "German_Germany.1252");
    }

    ~CommaDecimalLocale()
    {
        std::setlocale (LC_ALL, previous);
        _configthreadlocale (previousMode);
    }
#else
    CommaDecimalLocale()
        : german (newlocale (LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t> (nullptr)))
    {
        if (german != static_cast<locale_t> (nullptr))
            previous = uselocale (german);
    }

    ~CommaDecimalLocale()
    {
        if (german != static_cast<locale_t> (nullptr))
        {
            uselocale (previous);
            freelocale (german);
        }
    }
#endif

    /** Whether printf now writes a comma; false when the locale is not installed. */
    bool active() const
    {
        char text[16];
        std::snprintf (text, sizeof (text), "%.1f", 1.5);
        return std::strcmp (text, "1,5") == 0;
    }

    CommaDecimalLocale (const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator= (const CommaDecimalLocale&) = delete;

private:
#if defined(_WIN32)
    int previousMode;
    char previous[256] = "C";
#else
    locale_t german;
    locale_t previous = LC_GLOBAL_LOCALE;
#endif
};
