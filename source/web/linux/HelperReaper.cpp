/*
 * Collects ended helper processes on a background thread, so that no caller waits for them and no
 * zombies stay in the host. reap() queues a process with a deadline; run() polls the queue and
 * kills what outstays it.
 */
#include "HelperReaper.h"

#include <signal.h>
#include <sys/wait.h>

namespace yw::web
{
HelperReaper::HelperReaper() : juce::Thread ("YW Tindrel helper reaper") {}

HelperReaper::~HelperReaper()
{
    stopThread (2000);

    for (const auto& waiting : pids)
    {
        ::kill (waiting.pid, SIGKILL);
        ::waitpid (waiting.pid, nullptr, 0);
    }
}

void HelperReaper::reap (pid_t pid, juce::uint32 graceMs)
{
    // kill() takes zero and negative numbers as process groups, or as every process it may signal.
    if (pid <= 0)
        return;

    {
        const juce::ScopedLock lock (mutex);
        pids.push_back ({ pid, juce::Time::getMillisecondCounter() + graceMs });
    }

    if (! isThreadRunning())
        startThread();

    // Wakes a thread that sleeps without a timeout because its list was empty.
    notify();
}

void HelperReaper::run()
{
    while (! threadShouldExit())
    {
        bool waitingForNone;

        {
            const juce::ScopedLock lock (mutex);
            const auto now = juce::Time::getMillisecondCounter();

            pids.erase (std::remove_if (pids.begin(), pids.end(),
                                        [now] (const Waiting& w)
                                        {
                                            // Once collected, the number may be reused, so the
                                            // entry must go before another kill.
                                            if (::waitpid (w.pid, nullptr, WNOHANG) == w.pid)
                                                return true;

                                            // The entry stays until a later pass collects the
                                            // killed process.
                                            if (now >= w.deadline)
                                                ::kill (w.pid, SIGKILL);

                                            return false;
                                        }),
                        pids.end());

            waitingForNone = pids.empty();
        }

        // Asleep until the next reap() while there is nothing to wait for.
        wait (waitingForNone ? -1 : 50);
    }
}
}
