// The plug-in's worker threads: jobs run in order, and the owner waits for the
// job under way however long it takes, so no thread is ever killed.
#include "core/JobThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace
{
// Catches what JUCE logs, where a thread killed by force is reported.
class LogCatcher : public juce::Logger
{
public:
    LogCatcher() { juce::Logger::setCurrentLogger(this); }
    ~LogCatcher() override { juce::Logger::setCurrentLogger(nullptr); }

    juce::StringArray lines()
    {
        const std::lock_guard<std::mutex> lock(linesLock);
        return caught;
    }

private:
    void logMessage(const juce::String& message) override
    {
        const std::lock_guard<std::mutex> lock(linesLock);
        caught.add(message);
    }

    std::mutex linesLock;
    juce::StringArray caught;
};

TEST(JobThreadTest, RunsJobsOneAtATimeInTheOrderGivenOffTheCallersThread)
{
    std::vector<int> order;
    std::atomic<int> running{0}, mostAtOnce{0};
    std::atomic<bool> onCallersThread{false};
    const auto caller = std::this_thread::get_id();
    juce::WaitableEvent allDone;
    {
        JobThread thread("test jobs");
        for (int i = 0; i < 5; ++i)
            thread.addJob(
                [&, i]
                {
                    mostAtOnce = std::max(mostAtOnce.load(), ++running);
                    onCallersThread = onCallersThread || std::this_thread::get_id() == caller;
                    order.push_back(i);
                    --running;
                    if (i == 4)
                        allDone.signal();
                });
        ASSERT_TRUE(allDone.wait(60000));
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(mostAtOnce.load(), 1);
    EXPECT_FALSE(onCallersThread.load());
}

// JUCE's pools give a job five seconds and then their thread half a second
// before they kill it; on a busy machine a picture or a build can take that
// long, and a killed thread takes the host down. The job here is held past
// both limits while its owner is destroyed.
TEST(JobThreadTest, DestroyingWaitsForTheJobUnderWayAndDropsTheRest)
{
    LogCatcher log;
    auto thread = std::make_unique<JobThread>("test jobs");
    juce::WaitableEvent started, release, destroyed;
    std::atomic<bool> finished{false}, laterJobRan{false};
    thread->addJob(
        [&]
        {
            started.signal();
            release.wait(-1);
            finished = true;
        });
    thread->addJob([&] { laterJobRan = true; });
    ASSERT_TRUE(started.wait(60000));
    EXPECT_EQ(thread->getNumJobs(), 2);

    std::thread destroyer(
        [&]
        {
            thread.reset();
            destroyed.signal();
        });
    const int pastJuceLimits = 5000 + 500 + 1000;
    const bool gaveUpOnTheJob = destroyed.wait(pastJuceLimits);
    release.signal();
    EXPECT_TRUE(destroyed.wait(60000));
    destroyer.join();

    EXPECT_FALSE(gaveUpOnTheJob) << "the owner stopped waiting for the job under way";
    EXPECT_TRUE(finished.load());
    EXPECT_FALSE(laterJobRan.load());
    EXPECT_EQ(log.lines().joinIntoString("\n"), "");
}
} // namespace
