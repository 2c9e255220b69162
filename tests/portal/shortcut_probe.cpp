// A program whose hot keys come from the global-shortcuts portal and nothing else: it registers
// the hot keys named on its command line with the event manager and reports each press its
// handler gets on standard output.
//
//   tavelin-portal-probe KEYCODE:MODIFIERS:ID ...
//   -> "registered ID STATUS" for each, then "pressed ID main-thread|other-thread" per press, and
//      "tray: not granted" when the program's tray is told that the desktop refused a hot key
#include <QCoreApplication>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/backend.h"
#include "platform/hotkeys.h"
#include "platform/linux/portal/global_shortcuts.h"
#include "platform/linux/tray/tray_conditions.h"

namespace platform::backend {

// A desktop of hot keys alone: nothing here makes windows, screens or a status item.
const DesktopBackend& desktop() {
    static const DesktopBackend table = [] {
        DesktopBackend hotKeysOnly{};
        hotKeysOnly.grabHotKey = linux_desktop::bindGlobalShortcut;
        return hotKeysOnly;
    }();
    return table;
}

}  // namespace platform::backend

namespace {

platform::OSStatus reportPress(platform::EventHandlerCallRef, platform::EventRef event, void*) {
    platform::EventHotKeyID id{};
    platform::getEventParameter(event, platform::eventParamDirectObject,
                                platform::typeEventHotKeyID, nullptr, sizeof id, nullptr, &id);
    const bool main = QThread::currentThread() == QCoreApplication::instance()->thread();
    std::printf("pressed %u %s\n", id.id, main ? "main-thread" : "other-thread");
    std::fflush(stdout);
    return platform::noErr;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    platform::linux_desktop::onTrayConditionsChange([] {
        if (platform::linux_desktop::trayConditions().hotKeyNotGranted) {
            std::printf("tray: not granted\n");
            std::fflush(stdout);
        }
    });
    const platform::EventTypeSpec pressed{platform::eventClassKeyboard,
                                          platform::eventHotKeyPressed};
    platform::installEventHandler(platform::getApplicationEventTarget(), reportPress, 1, &pressed,
                                  nullptr, nullptr);
    for (int i = 1; i < argc; ++i) {
        char* rest = argv[i];
        const auto keyCode = std::strtoul(rest, &rest, 0);
        const auto modifiers = std::strtoul(rest + 1, &rest, 0);
        const auto id = std::strtoul(rest + 1, nullptr, 0);
        platform::EventHotKeyRef ref = nullptr;
        const auto status = platform::registerEventHotKey(
            keyCode, modifiers, {platform::fourCharCode("OVRL"), std::uint32_t(id)},
            platform::getApplicationEventTarget(), 0, &ref);
        std::printf("registered %lu %d\n", id, status);
        std::fflush(stdout);
    }
    return app.exec();
}
