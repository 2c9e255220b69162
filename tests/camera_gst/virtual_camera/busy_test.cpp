/*
 * Checks that a plugged virtual camera reports "in use by another application" while a separate
 * process holds its node open, and that the test's own running session never counts as that
 * holder. Recorder keeps every value the observation delivers, in order, so each test compares the
 * whole history and not just the latest state. The second test opens the node before observing, so
 * the initial value alone must already say true.
 */
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/camera.h"
#include "support/eventually.h"
#include "support/process.h"
#include "support/sessions.h"
#include "virtual_camera/virtual_camera.h"

namespace camera_test {
namespace {

using VirtualCameraBusy = VirtualCameraTest;

// Appends values under a mutex so the observation callback and the test's reads do not race; the
// history keeps duplicates, so one repeated report fails the exact comparisons below.
class Recorder {
public:
    void operator()(std::optional<bool> value) {
        std::lock_guard lock(mutex_);
        values_.push_back(value);
    }
    std::vector<std::optional<bool>> values() const {
        std::lock_guard lock(mutex_);
        return values_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::optional<bool>> values_;
};

TEST_F(VirtualCameraBusy, FollowsAnotherProcessHoldingTheNodeButNeverOurOwnSession) {
    std::shared_ptr<platform::CaptureDevice> device = plug();
    ASSERT_NE(device, nullptr);
    Recorder recorder;
    auto observation = device->observeInUseByAnotherApplication(
        platform::keyValueObservingOptionInitial | platform::keyValueObservingOptionNew,
        [&recorder](std::optional<bool> value) { recorder(value); });
    // keyValueObservingOptionInitial makes the observation report the current value at once, so
    // before any holder exists the history is exactly one false.
    EXPECT_EQ(recorder.values(), (std::vector<std::optional<bool>>{false}));

    // Our own session holds the node open the whole time.
    std::shared_ptr<platform::CaptureSession> session = sessionFor(device);
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(startAndAwaitFrame(*session));

    // The child gets the node as its descriptor 0 (see the /proc check in the next test), and
    // "sleep 600" keeps it held until stop().
    Process other({"sleep", "600"}, node());
    EXPECT_TRUE(eventually([&] { return device->isInUseByAnotherApplication(); }));
    other.stop();
    EXPECT_TRUE(eventually([&] { return !device->isInUseByAnotherApplication(); }));
    // Exactly three values: the session started above never produced a true, and each change of
    // the other holder produced one report.
    EXPECT_EQ(recorder.values(), (std::vector<std::optional<bool>>{false, true, false}));
}

TEST_F(VirtualCameraBusy, SeesAHolderThatWasThereBeforeTheObservation) {
    std::shared_ptr<platform::CaptureDevice> device = plug();
    ASSERT_NE(device, nullptr);
    Process other({"sleep", "600"}, node());
    // Let the holder get its descriptor before the first scan.
    ASSERT_TRUE(eventually([&] {
        // exists() comes first because read_symlink throws when the link is absent, which it is
        // until the child has opened its descriptor.
        return std::filesystem::exists("/proc/" + std::to_string(other.pid()) + "/fd/0") &&
               std::filesystem::read_symlink("/proc/" + std::to_string(other.pid()) + "/fd/0") ==
                   node();
    }));
    Recorder recorder;
    auto observation = device->observeInUseByAnotherApplication(
        platform::keyValueObservingOptionInitial | platform::keyValueObservingOptionNew,
        [&recorder](std::optional<bool> value) { recorder(value); });
    // Only the initial value is expected, and it is already true because the holder was in place
    // before the first scan.
    EXPECT_EQ(recorder.values(), (std::vector<std::optional<bool>>{true}));
}

}  // namespace
}  // namespace camera_test
