#pragma once

#include <QElapsedTimer>
#include <QWindow>
#include <memory>
#include <vector>

#include "platform/desktop.h"
#include "platform/linux/frame_watch.h"
#include "platform/linux/x11/overlay_painter.h"

namespace platform::linux_desktop {

// Shows a platform window on the X screen: a translucent (ARGB) override-redirect window whose
// pixels the reference compositor draws from the window's layer tree. It is drawn when a camera
// frame arrives or the model changes, and only while mapped. It is mapped while the model is
// visible and a compositing manager runs: without one, its transparent pixels would be black.
class OverlayWindow : public QWindow {
public:
    explicit OverlayWindow(platform::Window& model);
    ~OverlayWindow() override;

protected:
    void exposeEvent(QExposeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void modelChanged();
    void updateMapping();
    void applyDesktopProperties();
    void scheduleDraw();
    // While mapped and exposed: see OverlayPainter::paint.
    void draw(bool showWhole);
    void keepOnTop();

    platform::Window& model_;
    OverlayPainter painter_;
    FrameWatch frames_;
    bool mapped_ = false;
    QElapsedTimer lastRaise_;
    bool raiseScheduled_ = false;
};

}  // namespace platform::linux_desktop
