#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace yw::web
{
// Waits for helpers that were told to quit or have died, and kills those that linger past their grace.
// Its thread sleeps while there is nothing to wait for, and lives as long as the reaper.
// The one place where helper processes are reaped, so no pid is ever waited for twice. Shared by every
// editor in the process (juce::SharedResourcePointer); whatever is still waited for when the last one
// goes is killed.
class HelperReaper : private juce::Thread
{
public:
    HelperReaper();
    ~HelperReaper() override;

    void reap (pid_t pid, juce::uint32 graceMs);

private:
    struct Waiting
    {
        pid_t pid;
        juce::uint32 deadline;
    };

    void run() override;

    juce::CriticalSection mutex;
    std::vector<Waiting> pids;
};
}
