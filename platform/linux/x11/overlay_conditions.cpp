#include "platform/linux/x11/overlay_conditions.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "platform/linux/visibility/overlay_visibility.h"
#include "platform/linux/x11/compositor_watch.h"

namespace platform::linux_desktop::x11 {

namespace {

void update() {
    // Qt keeps a placeholder screen of no size while the X server reports no output.
    const auto* screen = QGuiApplication::primaryScreen();
    if (!screen || screen->geometry().isEmpty()) {
        setOverlayHidden(OverlayHidden::noScreen);
    } else if (!compositorDrawing()) {
        setOverlayHidden(compositorStarting() ? OverlayHidden::compositorStarting
                                              : OverlayHidden::noCompositor);
    } else {
        setOverlayHidden(OverlayHidden::no);
    }
}

}  // namespace

void followOverlayConditions() {
    onCompositorChange([](bool) { update(); });
    auto* app = qGuiApp;
    QObject::connect(app, &QGuiApplication::screenAdded, [](QScreen* screen) {
        QObject::connect(screen, &QScreen::geometryChanged, update);
        update();
    });
    // Qt tells of a removed screen while it still lists it.
    QObject::connect(app, &QGuiApplication::screenRemoved, [] { QTimer::singleShot(0, update); });
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, update);
    for (auto* screen : QGuiApplication::screens())
        QObject::connect(screen, &QScreen::geometryChanged, update);
    update();
}

}  // namespace platform::linux_desktop::x11
