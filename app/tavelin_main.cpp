/*
 * Installs a controller as the shared application's delegate and runs its event loop. The
 * controller is held at namespace scope for the process's life, and a log line is written if the
 * loop returns.
 */
#include "app/tavelin_main.h"

#include <memory>

#include "app/app_delegate.h"
#include "app/logp.h"
#include "platform/desktop.h"

namespace {
platform::Application* app = nullptr;
std::shared_ptr<AppDelegate> delegate;
}  // namespace

int tavelinMain(int argc, char** argv) {
    platform::setProcessArguments(argc, argv);
    app = &platform::Application::sharedApplication();
    delegate = std::make_shared<AppDelegate>();
    app->setDelegate(delegate);
    app->run();
    logp("M2 run() returned (unexpected)");
    return 0;
}
