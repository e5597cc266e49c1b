#include "platform/linux/ChildReaper.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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
            for (const auto& child : children)
                if (child.descriptor >= 0)
                    ::close (child.descriptor);
        }

        void add (pid_t child)
        {
            // A descriptor of the process itself, where the system has them: should the host
            // reap the child first and its number be reused, polling the number could reap
            // one of the host's own children.
            // (By system call: glibc 2.36 declares pidfd_open without C linkage.)
            const Child entry {child, static_cast<int> (::syscall (SYS_pidfd_open, child, 0))};
            const std::lock_guard<std::mutex> lock (mutex);
            children.push_back (entry);
            if (running)
                return;

            if (thread.joinable())
                thread.join(); // it has left its loop already and is only returning
            running = true;
            thread = std::thread ([this] { run(); });
        }

    private:
        struct Child
        {
            pid_t processId;
            int descriptor; // -1 without one
        };

        /** Reaps the child when it has ended; true when it is gone (reaped now, or taken already
            by a host that reaps every child or ignores SIGCHLD).
        */
        static bool isGone (const Child& child)
        {
            auto gone = false;
            if (child.descriptor >= 0)
            {
                siginfo_t info {};
                const auto result = ::waitid (P_PIDFD, (id_t) child.descriptor, &info, WEXITED | WNOHANG);
                gone = (result != 0 && errno != EINTR) || info.si_pid != 0;
                if (gone)
                    ::close (child.descriptor);
            }
            else
            {
                int status = 0;
                const auto result = ::waitpid (child.processId, &status, WNOHANG);
                gone = result > 0 || (result < 0 && errno != EINTR);
            }
            return gone;
        }

        void run()
        {
            std::unique_lock<std::mutex> lock (mutex);
            while (! stopping)
            {
                children.erase (std::remove_if (children.begin(), children.end(), isGone), children.end());
                if (children.empty())
                    break;
                wake.wait_for (lock, std::chrono::milliseconds (100));
            }
            running = false;
        }

        std::mutex mutex;
        std::condition_variable wake;
        std::vector<Child> children;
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
