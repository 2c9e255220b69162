/*
 * Process-wide singletons: Application tells its delegate about launch and termination, then hands
 * the event loop, policy changes and exit to the chosen desktop backend. NotificationCenter calls
 * the handlers registered under a name when that name is posted.
 */
#include "platform/backend.h"
#include "platform/desktop.h"

namespace platform {

Application& Application::sharedApplication() {
    static Application application;
    return application;
}

void Application::setDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
    delegate_ = std::move(delegate);
}

void Application::run() {
    if (delegate_)
        delegate_->applicationDidFinishLaunching();
    backend::desktop().runEventLoop();
}

void Application::setActivationPolicy(ActivationPolicy policy) {
    policy_ = policy;
    backend::desktop().activationPolicyChanged(policy);
}

void Application::terminate() {
    if (delegate_)
        delegate_->applicationWillTerminate();
    backend::desktop().exitProcess(0);
}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(std::string name, std::function<void()> handler) {
    // Duplicates are kept, and nothing here removes an observer.
    observers_.push_back({std::move(name), std::move(handler)});
}

void NotificationCenter::post(const std::string& name) {
    // A handler may add observers; walk by index so the vector may grow underneath.
    for (std::size_t i = 0; i < observers_.size(); ++i) {
        // Observers that a handler adds for this name are reached in the same post, after the
        // existing ones.
        if (observers_[i].name == name)
            observers_[i].handler();
    }
}

}  // namespace platform
