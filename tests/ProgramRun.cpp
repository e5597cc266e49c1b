/*
 * Starts a child program with its standard streams redirected, waits for it up to a deadline and
 * gathers its exit status and output. runProgram makes an empty folder, passes two file paths in
 * it to the run built for the platform, and reads both files back after run returns. Each run
 * fills the same ProgramRun step by step, so a return part way leaves the later fields at their
 * defaults.
 */
#include "tests/ProgramRun.h"

#include "tests/TestUtilities.h"

#if defined(_WIN32)
#include "platform/windows/Win32.h"
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. posix_spawn gets it below, so the child sees the
// environment as this process has changed it.
extern char** environ;
#endif

#include <vector>

namespace testing_utilities
{

namespace
{
#if defined(_WIN32)
    /** One argument as the C runtime's command-line parser reads it back: quoted when it is empty
        or holds blanks or quotes, a quote escaped by a backslash, and backslashes doubled where
        they come before a quote.
    */
    std::wstring quotedArgument (const std::wstring& argument)
    {
        if (! argument.empty() && argument.find_first_of (L" \t\n\v\"") == std::wstring::npos)
            return argument;

        std::wstring quoted = L"\"";
        // No end condition here: the pass that reaches the end still has to write the backslashes
        // it counted. The ++c steps over the character pushed last.
        for (auto c = argument.begin();; ++c)
        {
            std::size_t backslashes = 0;
            for (; c != argument.end() && *c == L'\\'; ++c)
                ++backslashes;

            if (c == argument.end())
            {
                quoted.append (backslashes * 2, L'\\');
                break;
            }

            // One backslash before a quote becomes 2 * 1 + 1 = 3: two for the backslash itself,
            // one to escape the quote. Before another character the count stays as it is.
            quoted.append (*c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
            quoted.push_back (*c);
        }
        quoted.push_back (L'"');
        return quoted;
    }

    HANDLE openInheritable (const wchar_t* path, DWORD access, DWORD disposition)
    {
        // TRUE marks the handle as inheritable; without it the child could not use the handle,
        // even though CreateProcessW is told to pass handles on.
        SECURITY_ATTRIBUTES inheritable {sizeof (SECURITY_ATTRIBUTES), nullptr, TRUE};
        return ::CreateFileW (path, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    }

    void run (const juce::StringArray& arguments, const juce::File& outFile, const juce::File& errFile, int timeoutMs,
              ProgramRun& result)
    {
        std::wstring commandLine;
        for (const auto& argument : arguments)
            commandLine += (commandLine.empty() ? L"" : L" ") + quotedArgument (argument.toWideCharPointer());

        const HANDLE input = openInheritable (L"NUL", GENERIC_READ, OPEN_EXISTING);
        const HANDLE out =
            openInheritable (outFile.getFullPathName().toWideCharPointer(), GENERIC_WRITE, CREATE_ALWAYS);
        const HANDLE err =
            openInheritable (errFile.getFullPathName().toWideCharPointer(), GENERIC_WRITE, CREATE_ALWAYS);

        STARTUPINFOW startup {};
        startup.cb = sizeof (startup);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input;
        startup.hStdOutput = out;
        startup.hStdError = err;

        PROCESS_INFORMATION process {};
        // The output files come first, so no program starts without them. The path is also passed
        // apart from the command line, so Windows need not work out where the program's name ends.
        // CreateProcessW may write into the command line, hence the mutable buffer.
        result.started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         ::CreateProcessW (arguments[0].toWideCharPointer(), commandLine.data(), nullptr, nullptr, TRUE,
                                           CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);

        // The child holds its own inherited copies by now, so these are closed whether or not it
        // started.
        for (const auto handle : {input, out, err})
            if (handle != INVALID_HANDLE_VALUE)
                ::CloseHandle (handle);

        if (! result.started)
            return;

        // After a kill the second wait gives the process time to end before its output is read;
        // exitCode then keeps its -1.
        result.finished = ::WaitForSingleObject (process.hProcess, static_cast<DWORD> (timeoutMs)) == WAIT_OBJECT_0;
        if (! result.finished)
        {
            ::TerminateProcess (process.hProcess, 1);
            ::WaitForSingleObject (process.hProcess, 10000);
        }

        DWORD exitCode = 0;
        if (result.finished && ::GetExitCodeProcess (process.hProcess, &exitCode))
            result.exitCode = static_cast<int> (exitCode);

        ::CloseHandle (process.hThread);
        ::CloseHandle (process.hProcess);
    }
#else
    void run (const juce::StringArray& arguments, const juce::File& outFile, const juce::File& errFile, int timeoutMs,
              ProgramRun& result)
    {
        std::vector<std::string> texts;
        for (const auto& argument : arguments)
            texts.push_back (argument.toStdString());
        // argv points into texts, so texts must be complete first: growing it could move the
        // strings.
        std::vector<char*> argv;
        for (auto& text : texts)
            argv.push_back (text.data());
        argv.push_back (nullptr);

        const auto outPath = outFile.getFullPathName().toStdString();
        const auto errPath = errFile.getFullPathName().toStdString();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen (&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

        pid_t child = -1;
        // posix_spawn returns an error number, with 0 for success, and takes argv[0] as a path
        // without searching PATH.
        result.started = ::posix_spawn (&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        if (! result.started)
            return;

        int status = 0;
        const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
        for (;;)
        {
            // WNOHANG returns 0 while the child runs. Asking before the deadline check means a
            // program that has already ended counts as finished, even with a timeout of 0.
            const auto waited = ::waitpid (child, &status, WNOHANG);
            if (waited == child)
                break;
            if (waited == -1 && errno != EINTR)
                return;

            // The blocking waitpid after the kill collects the child, so no zombie stays behind.
            if (juce::Time::getMillisecondCounter() >= deadline)
            {
                ::kill (child, SIGKILL);
                ::waitpid (child, &status, 0);
                return;
            }
            juce::Thread::sleep (5);
        }

        // A program a signal ended gets the status a shell reports for it.
        result.finished = true;
        // A call of exit (3) gives 3; signal 11 gives 128 + 11 = 139.
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }
#endif
} // namespace

ProgramRun runProgram (const juce::StringArray& arguments, int timeoutMs)
{
    // The folder's name is fixed, so each call deletes the files of the one before, and calls in
    // one process must not overlap.
    const auto folder = freshFolder ("program-run");
    const auto outFile = folder.getChildFile ("stdout"), errFile = folder.getChildFile ("stderr");

    ProgramRun result;
    run (arguments, outFile, errFile, timeoutMs, result);
    result.out = readBytes (outFile);
    result.err = readBytes (errFile);
    return result;
}

} // namespace testing_utilities
