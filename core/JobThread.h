#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

// One thread that runs jobs one at a time, in the order given. Its owner never
// kills it: removeAllJobs() and the destructor wait for the job under way
// however long it takes. juce::ThreadPool gives its threads half a second to
// stop once its jobs are gone, and on a busy machine a thread can miss that and
// be killed by force, which takes the host down with it.
class JobThread : private juce::Thread
{
public:
    // A build needs a large stack (LLVM); 0 takes the system's default.
    explicit JobThread(const juce::String& name, size_t stackSize = 0);

    // Drops the jobs not begun and waits for the one under way.
    ~JobThread() override;

    void addJob(std::function<void()> job);

    // Drops the jobs not begun and waits, without a time limit, until the one
    // under way has finished.
    void removeAllJobs();

    // Jobs waiting, and the one under way.
    int getNumJobs() const;

private:
    void run() override;

    mutable std::mutex jobsLock;
    std::condition_variable jobsChanged;
    std::deque<std::function<void()>> jobs;
    bool jobRunning = false;

    JUCE_DECLARE_NON_COPYABLE(JobThread)
};
