#include "platform/linux/x11/screens.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTimer>
#include <cstdlib>
#include <optional>

#include "platform/linux/qt_application.h"
#include "platform/linux/x11/x11_properties.h"

namespace platform::linux_desktop::x11 {

namespace {

Screen toScreen(const QScreen& screen) {
    const QRect g = screen.geometry();
    return {Rect{double(g.x()), double(g.y()), double(g.width()), double(g.height())}};
}

// The centre of the window the window manager calls active.
std::optional<QPoint> activeWindowCentre() {
    const auto active = readProperty32(rootWindow(), "_NET_ACTIVE_WINDOW");
    if (active.empty() || active.front() == XCB_WINDOW_NONE)
        return std::nullopt;
    auto* connection = xcbConnection();
    const xcb_window_t window = active.front();
    auto* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    auto* origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, rootWindow(), 0, 0), nullptr);
    std::optional<QPoint> centre;
    if (geometry && origin)
        centre = QPoint(origin->dst_x + geometry->width / 2, origin->dst_y + geometry->height / 2);
    std::free(geometry);
    std::free(origin);
    return centre;
}

void postScreenParametersChanged() {
    static bool pending = false;
    if (pending)
        return;
    pending = true;
    QTimer::singleShot(0, [] {
        pending = false;
        NotificationCenter::defaultCenter().post(applicationDidChangeScreenParametersNotification);
    });
}

void watch(QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, postScreenParametersChanged);
}

}  // namespace

void watchScreens() {
    auto* app = qGuiApp;
    for (auto* screen : QGuiApplication::screens())
        watch(screen);
    QObject::connect(app, &QGuiApplication::screenAdded, [](QScreen* screen) {
        watch(screen);
        postScreenParametersChanged();
    });
    QObject::connect(app, &QGuiApplication::screenRemoved, postScreenParametersChanged);
    QObject::connect(app, &QGuiApplication::primaryScreenChanged, postScreenParametersChanged);
}

std::vector<Screen> screens() {
    linux_desktop::application();
    std::vector<Screen> result;
    auto* primary = QGuiApplication::primaryScreen();
    if (primary)
        result.push_back(toScreen(*primary));
    for (auto* screen : QGuiApplication::screens()) {
        if (screen != primary)
            result.push_back(toScreen(*screen));
    }
    return result;
}

std::optional<Screen> mainScreen() {
    linux_desktop::application();
    if (const auto centre = activeWindowCentre()) {
        for (auto* screen : QGuiApplication::screens()) {
            if (screen->geometry().contains(*centre))
                return toScreen(*screen);
        }
    }
    if (auto* primary = QGuiApplication::primaryScreen())
        return toScreen(*primary);
    return std::nullopt;
}

}  // namespace platform::linux_desktop::x11
