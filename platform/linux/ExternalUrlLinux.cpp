#include "platform/ExternalUrl.h"

#include "platform/linux/ChildReaper.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>

extern char** environ;

namespace alc::platform
{

bool openExternalUrl (const std::string& url)
{
    // xdg-open would take a leading "-" for an option of its own.
    if (url.empty() || url.front() == '-')
        return false;

    // The opener gets nothing of the host but its environment: no open descriptor beyond a
    // null input and the host's output streams, no blocked or ignored signals, and a session
    // of its own, so the host's terminal signals do not reach it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t noSignals, defaultSignals;
    sigemptyset (&noSignals);
    sigfillset (&defaultSignals);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setsigdefault (&attributes, &defaultSignals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};

    pid_t child = 0;
    const auto result = ::posix_spawnp (&child, argv[0], &actions, &attributes, argv, environ);

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    if (result != 0)
        return false;

    reapWhenFinished (child);
    return true;
}

} // namespace alc::platform
