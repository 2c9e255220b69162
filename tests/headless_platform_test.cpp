// The headless platform's own tricky parts: threads, holding the background queue, observation
// token lifetime, and runUntilIdle waiting for everything under way.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/backend.h"
#include "platform/camera.h"
#include "platform/dispatch.h"
#include "platform/headless/control.h"

namespace headless = platform::headless;

namespace {

// Runs the job on the background queue after what is queued there, and waits, as termination does.
void runInBackground(platform::Job job) {
    // Submits the job behind everything already queued and blocks until it has run. The one-minute
    // bound keeps a stuck queue from hanging the run, and a false result is recorded as a failure.
    EXPECT_TRUE(
        platform::dispatchUserInitiatedSyncWaitingAtMost(std::move(job), std::chrono::minutes(1)));
}

// Every test starts from reset(). TearDown releases the hold before running to idle, because held
// jobs are not counted as under way and runUntilIdle would return with them still queued.
class HeadlessPlatformTest : public ::testing::Test {
protected:
    void SetUp() override { headless::reset(); }
    void TearDown() override {
        headless::releaseBackgroundQueue();
        headless::runUntilIdle();
        headless::reset();
    }
};

// A one-shot gate another thread can wait on.
class Gate {
public:
    // The flag is set under the mutex before notifying, so a waiter cannot check it and then miss
    // the wake-up. Once open, the gate stays open.
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        // The predicate returns at once if open() already ran, and it absorbs spurious wake-ups.
        changed_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Main jobs stay queued until runUntilIdle drives them on the calling thread, in posting order.
// Job 3 is posted from a background job, so it lands after jobs 1 and 2.
TEST_F(HeadlessPlatformTest, MainJobsRunInOrderOnTheDrivingThreadAndBackgroundJobsOffIt) {
    std::vector<int> order;  // main thread only
    // Starts true, so a background job that never ran fails the check below.
    std::atomic<bool> backgroundOnMain{true};
    platform::dispatchMainAsync([&] {
        EXPECT_TRUE(platform::isMainThread());
        order.push_back(1);
    });
    platform::dispatchMainAsync([&] { order.push_back(2); });
    platform::dispatchUserInitiatedAsync([&] {
        backgroundOnMain = platform::isMainThread();
        platform::dispatchMainAsync([&] { order.push_back(3); });
    });
    EXPECT_TRUE(order.empty());

    headless::runUntilIdle();

    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(backgroundOnMain);
}

// The chain crosses the background queue, the main queue and a permission callback, and
// runUntilIdle must return only once all five steps have run. The answer is set first because an
// unanswered prompt is not under way, and without it the chain would stop before step 3.
TEST_F(HeadlessPlatformTest, RunUntilIdleWaitsForChainsAcrossQueuesAndCallbacks) {
    headless::setAccessAnswer(true);
    std::atomic<int> steps{0};
    platform::dispatchUserInitiatedAsync([&] {
        ++steps;
        platform::dispatchMainAsync([&] {
            ++steps;
            platform::requestAccessForMediaType(platform::MediaType::video, [&](bool) {
                ++steps;
                platform::dispatchUserInitiatedAsync([&] {
                    ++steps;
                    platform::dispatchMainAsync([&] { ++steps; });
                });
            });
        });
    });

    headless::runUntilIdle();

    EXPECT_EQ(steps, 5);
}

// While the queue is held, jobs only pile up: runUntilIdle returns with all three pending, and the
// release runs them in order. Each job captures its own i by value.
TEST_F(HeadlessPlatformTest, HeldQueueRunsNothingUntilReleasedThenRunsInOrder) {
    std::vector<int> ran;  // written by the worker, read once the queue is idle
    headless::holdBackgroundQueue();
    for (int i = 0; i < 3; ++i)
        platform::dispatchUserInitiatedAsync([&ran, i] { ran.push_back(i); });

    headless::runUntilIdle();  // held jobs are not under way: this returns
    EXPECT_EQ(headless::pendingBackgroundJobs(), 3u);

    headless::releaseBackgroundQueue();
    headless::runUntilIdle();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(headless::pendingBackgroundJobs(), 0u);
}

// Job 1 is queued. A second thread then blocks in a synchronous dispatch of job 2, and job 3 is
// queued after that. Once released, the jobs must run 1, 2, 3.
TEST_F(HeadlessPlatformTest, SyncDispatchWaitsForEarlierJobsAndForTheRelease) {
    std::vector<int> ran;  // written by the worker only while this thread waits or is joined
    headless::holdBackgroundQueue();
    platform::dispatchUserInitiatedAsync([&] { ran.push_back(1); });
    std::thread caller([&] { runInBackground([&] { ran.push_back(2); }); });
    // Spins until job 2 is queued, so job 3 is sure to follow it rather than jump ahead.
    while (headless::pendingBackgroundJobs() < 2)
        std::this_thread::yield();
    platform::dispatchUserInitiatedAsync([&] { ran.push_back(3); });
    headless::releaseBackgroundQueue();
    // join returns once job 2 has run, but job 3 may still be running, so the queue is run to idle
    // before ran is read.
    caller.join();
    headless::runUntilIdle();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

// Two requests made before any answer share one prompt, which shows the camera usage text from the
// info dictionary. Answering calls each completion once, off the main thread, and records the
// status. Once the status is decided, a request is answered from it without a prompt.
TEST_F(HeadlessPlatformTest, PromptWaitsForTheUserThenEachCompletionRunsOnceOffTheMainThread) {
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{false};
    std::atomic<int> granted{0};
    auto completion = [&](bool answer) {
        ++calls;
        onMain = onMain || platform::isMainThread();
        // Adding a bool counts the true answers: two denials leave 0, and the later authorized
        // request makes it 1.
        granted += answer;
    };
    platform::requestAccessForMediaType(platform::MediaType::video, completion);
    platform::requestAccessForMediaType(platform::MediaType::video, completion);
    // A prompt waiting on the user is not work under way, so this returns with no completion
    // called.
    headless::runUntilIdle();  // the user has not answered: nothing under way
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(headless::permissionPromptOnScreen());
    EXPECT_EQ(headless::permissionPromptsShown(),  // one prompt for both requests
              std::vector<std::string>{
                  *platform::backend::infoDictionaryString("NSCameraUsageDescription")});

    headless::setAccessAnswer(false);
    headless::runUntilIdle();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(granted, 0);
    EXPECT_FALSE(onMain);
    EXPECT_FALSE(headless::permissionPromptOnScreen());
    EXPECT_EQ(platform::authorizationStatusForMediaType(platform::MediaType::video),
              platform::authorizationStatusDenied);

    // Decided: no prompt, the status answers.
    headless::setAuthorizationStatus(platform::authorizationStatusAuthorized);
    platform::requestAccessForMediaType(platform::MediaType::video, completion);
    headless::runUntilIdle();
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(granted, 1);
    EXPECT_EQ(headless::permissionPromptsShown().size(), 1u);
}

TEST_F(HeadlessPlatformTest, UserInputsArriveOneAtATimeOnceTheMachineIsIdle) {
    std::vector<std::string> seen;  // main thread only
    headless::postUserInput([&] { seen.push_back("input 1"); });
    headless::postUserInput([&] { seen.push_back("input 2"); });
    platform::dispatchUserInitiatedAsync([&] {
        platform::dispatchMainAsync([&] {
            seen.push_back("job");
            platform::dispatchUserInitiatedAsync(
                [&] { platform::dispatchMainAsync([&] { seen.push_back("late job"); }); });
        });
    });
    headless::runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"job", "late job", "input 1", "input 2"}));
}

// With the Initial option, the handler hears the current value during registration. Later changes
// arrive off the main thread, and a set to the same value is not reported. Once the token is
// destroyed nothing more is heard, and the observer count drops to 0.
TEST_F(HeadlessPlatformTest, BusyObservationHearsInitialValueThenChangesOffTheMainThread) {
    std::mutex mutex;
    std::vector<std::optional<bool>> heard;
    bool anyOnMain = false;
    auto device = platform::defaultDeviceWithMediaType(platform::MediaType::video);
    ASSERT_TRUE(device);
    EXPECT_EQ(device->localizedName(), headless::defaultCameraName);
    headless::setCameraInUseByAnotherApplication(true);

    auto token = device->observeInUseByAnotherApplication(
        platform::keyValueObservingOptionInitial | platform::keyValueObservingOptionNew,
        [&](std::optional<bool> value) {
            std::lock_guard lock(mutex);
            heard.push_back(value);
            anyOnMain = anyOnMain || platform::isMainThread();
        });
    {
        std::lock_guard lock(mutex);  // the initial call is made during registration
        EXPECT_EQ(heard, (std::vector<std::optional<bool>>{true}));
    }
    // Three sets make two changes, true to false and then false to true; the middle set repeats
    // false.
    headless::setCameraInUseByAnotherApplication(false);
    headless::setCameraInUseByAnotherApplication(false);  // no change, nothing heard
    headless::setCameraInUseByAnotherApplication(true);
    headless::runUntilIdle();
    EXPECT_EQ(headless::cameraObserverCount(), 1u);

    token.reset();
    headless::setCameraInUseByAnotherApplication(false);
    headless::runUntilIdle();

    std::lock_guard lock(mutex);
    EXPECT_EQ(heard, (std::vector<std::optional<bool>>{true, false, true}));
    EXPECT_FALSE(anyOnMain);
    EXPECT_EQ(headless::cameraObserverCount(), 0u);
}

// Only the New option is passed, so the handler first runs on the change below, not at
// registration. The entered gate proves the handler is mid-call before the destroyer starts.
// finishedWhenDestroyed reads finished right after reset returns, so it is true when destruction
// waited for the call.
TEST_F(HeadlessPlatformTest, DestroyingTheTokenWaitsForARunningHandlerCall) {
    auto device = platform::defaultDeviceWithMediaType(platform::MediaType::video);
    Gate entered, letGo;
    std::atomic<bool> finished{false};
    auto token = device->observeInUseByAnotherApplication(platform::keyValueObservingOptionNew,
                                                          [&](std::optional<bool>) {
                                                              entered.open();
                                                              letGo.wait();
                                                              finished = true;
                                                          });
    headless::setCameraInUseByAnotherApplication(true);
    entered.wait();

    std::atomic<bool> finishedWhenDestroyed{false};
    std::thread destroyer([&] {
        token.reset();
        finishedWhenDestroyed = finished.load();
    });
    letGo.open();
    destroyer.join();

    EXPECT_TRUE(finishedWhenDestroyed);
}

// Authorization is granted first, since input creation needs it. An input that has been added
// cannot be added again. Four simultaneous starts must leave the session running with one frame
// delivery. A new camera frame brings one more call; after stopping, new frames reach neither the
// handler nor latestFrame.
TEST_F(HeadlessPlatformTest, RunningSessionDeliversFramesOnAnotherThread) {
    auto device = platform::defaultDeviceWithMediaType(platform::MediaType::video);
    headless::setAuthorizationStatus(platform::authorizationStatusAuthorized);
    std::string error;
    auto input = platform::makeCaptureDeviceInput(device, &error);
    ASSERT_TRUE(input) << error;
    auto session = platform::makeCaptureSession();
    session->setSessionPreset(platform::SessionPreset::high);
    ASSERT_TRUE(session->canAddInput(*input));
    session->addInput(input);
    EXPECT_FALSE(session->canAddInput(*input));
    std::atomic<int> calls{0};
    std::atomic<bool> onMain{false};
    session->setNewFrameHandler([&] {
        ++calls;
        onMain = onMain || platform::isMainThread();
    });
    EXPECT_EQ(session->latestFrame(), nullptr);

    // Start and stop from several threads at once: idempotent and safe.
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] { session->startRunning(); });
    for (auto& thread : threads)
        thread.join();
    headless::runUntilIdle();
    EXPECT_TRUE(session->isRunning());
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(session->latestFrame());
    EXPECT_EQ(session->latestFrame()->pixels, headless::asymmetricTestFrame().pixels);

    // The 8-by-6 frame lets the width check tell it apart from the default 64-wide frame.
    headless::setCameraFrame(headless::asymmetricTestFrame(8, 6));
    headless::runUntilIdle();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(session->latestFrame()->width, 8);

    session->stopRunning();
    session->stopRunning();
    headless::setCameraFrame(headless::asymmetricTestFrame(4, 4));
    headless::runUntilIdle();
    EXPECT_FALSE(session->isRunning());
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(session->latestFrame()->width, 8);
    EXPECT_FALSE(onMain);
    EXPECT_EQ(headless::sessions(),
              std::vector<std::shared_ptr<platform::CaptureSession>>{session});
    EXPECT_EQ(headless::sessionPreset(*session), platform::SessionPreset::high);
}

// Input creation is refused before authorization, and with setInputCreationFails it reports the
// given message through error. A session set to refuse input rejects it. Detaching leaves no
// default device, and once another camera is attached, the old device can no longer make inputs.
TEST_F(HeadlessPlatformTest, ScriptedCameraFailures) {
    std::string error;
    auto device = platform::defaultDeviceWithMediaType(platform::MediaType::video);
    EXPECT_FALSE(platform::makeCaptureDeviceInput(device, &error));  // not authorized yet
    headless::setAuthorizationStatus(platform::authorizationStatusAuthorized);
    headless::setInputCreationFails(true, "Camera on fire");
    EXPECT_FALSE(platform::makeCaptureDeviceInput(device, &error));
    EXPECT_EQ(error, "Camera on fire");
    headless::setInputCreationFails(false);
    auto input = platform::makeCaptureDeviceInput(device, nullptr);
    ASSERT_TRUE(input);
    headless::setSessionRefusesInput(true);
    EXPECT_FALSE(platform::makeCaptureSession()->canAddInput(*input));

    headless::detachCamera();
    EXPECT_FALSE(platform::defaultDeviceWithMediaType(platform::MediaType::video));
    headless::attachCamera("Other Camera");
    EXPECT_EQ(platform::defaultDeviceWithMediaType(platform::MediaType::video)->localizedName(),
              "Other Camera");
    EXPECT_FALSE(platform::makeCaptureDeviceInput(device, &error));  // the old one is gone
}

// runEventLoop drives the main queue on this thread. The stop request is made from the first job
// while its background step is still to come, so the loop may return only after both steps.
TEST_F(HeadlessPlatformTest, RunLoopReturnsWhenAskedOnceIdle) {
    std::atomic<int> steps{0};
    platform::dispatchMainAsync([&] {
        platform::dispatchUserInitiatedAsync([&] {
            ++steps;
            platform::dispatchMainAsync([&] { ++steps; });
        });
        headless::stopRunLoopWhenIdle();
    });
    platform::backend::desktop().runEventLoop();
    EXPECT_EQ(steps, 2);
}

// The exit handler records the status and returns instead of ending the process. terminate's code
// reaches it as 0, and runUntilIdle then throws ProcessExited to the caller.
TEST_F(HeadlessPlatformTest, ExitHandlerThatReturnsEndsThroughAnException) {
    int status = -1;
    headless::setExitHandler([&](int code) { status = code; });
    platform::dispatchMainAsync([] { platform::Application::sharedApplication().terminate(); });
    EXPECT_THROW(headless::runUntilIdle(), headless::ProcessExited);
    EXPECT_EQ(status, 0);
}

// EXPECT_EXIT runs the block in a child process and matches the child's stderr against the
// pattern. The child must still run background work, and terminate with no exit handler set ends
// it with code 0.
TEST_F(HeadlessPlatformTest, DefaultExitEndsTheProcessAndQueuesWorkInTheForkedChild) {
    // Background work before the fork, so the worker thread exists and must be remade in the child.
    runInBackground([] {});
    EXPECT_EXIT(
        {
            std::atomic<bool> ran{false};
            runInBackground([&] { ran = true; });
            std::fprintf(stderr, "background ran=%d\n", int(ran.load()));
            platform::Application::sharedApplication().terminate();
        },
        ::testing::ExitedWithCode(0), "background ran=1");
}

// reset drops queued and held jobs without running them. It also restores the authorization
// status, the default camera, an empty session list, a 1920-by-1080 main screen and an unheld
// background queue.
TEST_F(HeadlessPlatformTest, ResetGivesAFreshMachine) {
    headless::setAuthorizationStatus(platform::authorizationStatusAuthorized);
    headless::detachCamera();
    // Removing every screen makes the main screen check below show that reset brings one back.
    headless::setScreens({}, std::nullopt);
    headless::holdBackgroundQueue();
    bool ran = false;
    platform::dispatchUserInitiatedAsync([&] { ran = true; });
    platform::dispatchMainAsync([&] { ran = true; });
    platform::makeCaptureSession();

    headless::reset();
    headless::runUntilIdle();

    EXPECT_FALSE(ran);
    EXPECT_EQ(headless::pendingBackgroundJobs(), 0u);
    EXPECT_EQ(platform::authorizationStatusForMediaType(platform::MediaType::video),
              platform::authorizationStatusNotDetermined);
    EXPECT_TRUE(platform::defaultDeviceWithMediaType(platform::MediaType::video));
    EXPECT_TRUE(headless::sessions().empty());
    ASSERT_TRUE(platform::Screen::mainScreen());
    EXPECT_EQ(platform::Screen::mainScreen()->frame, (platform::Rect{0, 0, 1920, 1080}));
    // Released: new jobs run.
    runInBackground([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// The default frame is 64 by 48 with four bytes per pixel, and the fourth byte is 255 throughout.
// It differs from both its left-right and its top-bottom mirror, so a flip shows up in the pixels.
TEST_F(HeadlessPlatformTest, TestFrameHasNoMirrorSymmetry) {
    const auto frame = headless::asymmetricTestFrame();
    ASSERT_EQ(frame.width, 64);
    ASSERT_EQ(frame.height, 48);
    ASSERT_EQ(frame.pixels.size(), std::size_t(frame.stride * frame.height));
    auto at = [&](int x, int y) {
        // Pixel (x, y) starts at byte y * stride + x * 4, so pixel (2, 1) is at stride + 8.
        const auto* p = &frame.pixels[std::size_t(y * frame.stride + x * 4)];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    bool leftRight = true, topBottom = true;
    for (int y = 0; y < frame.height; ++y) {
        for (int x = 0; x < frame.width; ++x) {
            EXPECT_EQ(at(x, y)[3], 255);
            // Each flag stays true only while every pixel matches its mirror; one differing pair
            // clears it.
            leftRight = leftRight && at(x, y) == at(frame.width - 1 - x, y);
            topBottom = topBottom && at(x, y) == at(x, frame.height - 1 - y);
        }
    }
    EXPECT_FALSE(leftRight);
    EXPECT_FALSE(topBottom);
}

}  // namespace
