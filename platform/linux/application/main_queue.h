#pragma once

namespace platform::linux_desktop {

// Called once the Qt application exists: jobs posted before then start running with its loop.
void mainQueueApplicationReady();

}  // namespace platform::linux_desktop
