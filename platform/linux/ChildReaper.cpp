#include "platform/linux/ChildReaper.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/wait.h>

namespace alc::platform
{

namespace
{
    /** One per process. It is destroyed when the module unloads, and joins its thread then, so
        no thread runs this module's code after it is gone.
    */
    class Reaper
    {
    public:
        ~Reaper()
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                stopping = true;
            }
            wake.notify_all();
            if (thread.joinable())
                thread.join();
        }

        void add (pid_t child)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            children.push_back (child);
            if (running)
                return;

            if (thread.joinable())
                thread.join(); // it has left its loop already and is only returning
            running = true;
            thread = std::thread ([this] { run(); });
        }

    private:
        void run()
        {
            std::unique_lock<std::mutex> lock (mutex);
            while (! stopping)
            {
                // 0: still running. Anything else means gone: reaped now, or taken already by a
                // host that reaps every child or ignores SIGCHLD (ECHILD).
                children.erase (std::remove_if (children.begin(), children.end(),
                                                [] (pid_t child)
                                                {
                                                    int status = 0;
                                                    return ::waitpid (child, &status, WNOHANG) != 0;
                                                }),
                                children.end());
                if (children.empty())
                    break;
                wake.wait_for (lock, std::chrono::milliseconds (100));
            }
            running = false;
        }

        std::mutex mutex;
        std::condition_variable wake;
        std::vector<pid_t> children;
        std::thread thread;
        bool running = false;
        bool stopping = false;
    };
} // namespace

void reapWhenFinished (pid_t child)
{
    static Reaper reaper;
    reaper.add (child);
}

} // namespace alc::platform
