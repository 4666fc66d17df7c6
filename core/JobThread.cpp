/*
 * A mutex-guarded queue feeds one worker loop, and one condition variable carries both signals:
 * work or exit to the worker, and the end of a job to whoever waits in removeAllJobs().
 */
#include "core/JobThread.h"

JobThread::JobThread(const juce::String& name, size_t stackSize) : juce::Thread(name, stackSize)
{
    startThread();
}

JobThread::~JobThread()
{
    removeAllJobs();
    {
        const std::lock_guard<std::mutex> lock(jobsLock);
        // Set under the lock, or the worker could find the flag clear and then fall asleep after
        // the notification had passed.
        signalThreadShouldExit();
    }
    jobsChanged.notify_all();
    stopThread(-1);
}

void JobThread::addJob(std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> lock(jobsLock);
        jobs.push_back(std::move(job));
    }
    jobsChanged.notify_all();
}

void JobThread::removeAllJobs()
{
    // Declared before the lock, so the dropped jobs' captures go after it is released.
    std::deque<std::function<void()>> dropped;
    std::unique_lock<std::mutex> lock(jobsLock);
    dropped.swap(jobs);
    // A job must not call this itself: it would wait for its own end.
    jobsChanged.wait(lock, [this] { return !jobRunning; });
}

int JobThread::getNumJobs() const
{
    const std::lock_guard<std::mutex> lock(jobsLock);
    return (int)jobs.size() + (jobRunning ? 1 : 0);
}

void JobThread::run()
{
    for (;;)
    {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(jobsLock);
            jobsChanged.wait(lock, [this] { return threadShouldExit() || !jobs.empty(); });
            if (threadShouldExit())
                return;
            job = std::move(jobs.front());
            jobs.pop_front();
            jobRunning = true;
        }

        job();
        // The job's captures are destroyed before jobRunning clears, so they are gone when
        // removeAllJobs() returns.
        job = nullptr;

        {
            const std::lock_guard<std::mutex> lock(jobsLock);
            jobRunning = false;
        }
        jobsChanged.notify_all();
    }
}
