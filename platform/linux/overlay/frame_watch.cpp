/*
 * Watches the capture sessions found in a window's view and layer trees. Their frame callbacks run
 * on camera threads, and become at most one queued main-thread call at a time. Handlers hold the
 * shared Signal weakly, so once the watch is gone they find nothing to call. Its pending flag
 * stops further jobs until the main thread has run the queued one.
 */
#include "platform/linux/overlay/frame_watch.h"

#include <algorithm>
#include <atomic>

#include "platform/dispatch.h"

namespace platform::linux_desktop {

struct FrameWatch::Signal {
    std::function<void()> onFrame;
    // Set from the first frame until the main thread has taken note.
    std::atomic<bool> pending{false};
};

namespace {

// Depth-first over the layer tree. A session shown by two preview layers is collected twice, and
// watch drops the duplicate.
void collectSessions(const Layer& layer, std::vector<std::shared_ptr<CaptureSession>>& out) {
    if (const auto* preview = dynamic_cast<const CaptureVideoPreviewLayer*>(&layer)) {
        if (preview->session())
            out.push_back(preview->session());
    }
    for (const auto& sublayer : layer.sublayers())
        collectSessions(*sublayer, out);
}

void collectSessions(const View& view, std::vector<std::shared_ptr<CaptureSession>>& out) {
    if (view.layer())
        collectSessions(*view.layer(), out);
    for (const auto& subview : view.subviews())
        collectSessions(*subview, out);
}

}  // namespace

FrameWatch::FrameWatch(std::function<void()> onFrame) : signal_(std::make_shared<Signal>()) {
    signal_->onFrame = std::move(onFrame);
}

FrameWatch::~FrameWatch() {
    for (const auto& session : sessions_)
        session->setNewFrameHandler(nullptr);
    // Jobs already queued find the signal gone.
    signal_->onFrame = nullptr;
}

bool FrameWatch::frameReady() const {
    return std::any_of(sessions_.begin(), sessions_.end(),
                       [](const auto& session) { return session->latestFrame() != nullptr; });
}

bool FrameWatch::hasPicture() {
    // Sticky: once any frame has been seen, later calls answer true without asking the sessions
    // again.
    hadFrame_ = hadFrame_ || frameReady();
    return sessions_.empty() || hadFrame_;
}

void FrameWatch::watch(const Window& model) {
    std::vector<std::shared_ptr<CaptureSession>> sessions;
    if (const auto& view = model.contentView())
        collectSessions(*view, sessions);
    for (const auto& session : sessions) {
        if (std::find(sessions_.begin(), sessions_.end(), session) != sessions_.end())
            continue;
        sessions_.push_back(session);
        session->setNewFrameHandler([weak = std::weak_ptr<Signal>(signal_)] {
            const auto signal = weak.lock();
            // exchange returns the previous value: true means a job is already queued, so this
            // frame adds none.
            if (!signal || signal->pending.exchange(true))
                return;
            dispatchMainAsync([weak] {
                // The main thread is where the watch is destroyed, so this check holds.
                const auto signal = weak.lock();
                if (!signal || !signal->onFrame)
                    return;
                // Cleared before onFrame runs, so a frame arriving during the call queues a fresh
                // job rather than being lost.
                signal->pending = false;
                signal->onFrame();
            });
        });
    }
}

}  // namespace platform::linux_desktop
