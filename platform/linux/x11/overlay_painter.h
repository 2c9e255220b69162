#pragma once

#include <QBackingStore>
#include <QImage>
#include <QWindow>
#include <memory>

#include "platform/common/compositor.h"
#include "platform/desktop.h"
#include "platform/linux/x11/shared_image.h"

namespace platform::linux_desktop {

// Puts a platform window's picture, drawn by the reference compositor, into a Qt window: into
// memory shared with the X server where the server offers it, through Qt's backing store where
// not. Either keeps the previous picture, so only what changed is drawn and sent.
class OverlayPainter {
public:
    explicit OverlayPainter(QWindow& window);

    // Draws what changed since the last picture and sends it to the window, or all of the
    // picture when the window lost its contents (`showWhole`).
    void paint(const platform::Window& model, bool showWhole);

private:
    void paintShared(const platform::Window& model, bool showWhole);
    void paintThroughQt(const platform::Window& model, bool showWhole);

    QWindow& window_;
    Compositor compositor_;
    std::unique_ptr<SharedImage> shared_;
    bool sharingFailed_ = false;
    QBackingStore store_;
    QImage pixels_;
};

}  // namespace platform::linux_desktop
