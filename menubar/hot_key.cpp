/*
 * Makes Command+Option+G a system-wide key that calls AppDelegate::handleHotkey. registerHotKey
 * installs hotKeyHandler on the application event target with the controller as user data, then
 * registers the combination there under a fixed id. Each press arrives as a keyboard event, and
 * the handler acts only when the event's id number matches.
 */
#include "menubar/hot_key.h"

#include "app/app_delegate.h"

namespace {
// Command+Option+G.
constexpr std::uint32_t toggleKeyCode = platform::virtualKeyG;
constexpr std::uint32_t toggleModifiers = platform::cmdKey | platform::optionKey;
constexpr platform::EventHotKeyID toggleHotKeyId{platform::fourCharCode("OVRL"), 1};
}  // namespace

platform::OSStatus hotKeyHandler(platform::EventHandlerCallRef nextHandler,
                                 platform::EventRef event, void* userData) {
    if (!nextHandler || !event || !userData)
        return platform::eventNotHandledErr;
    platform::EventHotKeyID id{0, 0};
    platform::getEventParameter(event, platform::eventParamDirectObject,
                                platform::typeEventHotKeyID, nullptr, sizeof id, nullptr, &id);
    if (id.id != toggleHotKeyId.id)
        return platform::eventNotHandledErr;
    static_cast<AppDelegate*>(userData)->handleHotkey();
    return platform::noErr;
}

void AppDelegate::registerHotKey() {
    const platform::EventTypeSpec pressed{platform::eventClassKeyboard,
                                          platform::eventHotKeyPressed};
    // The handler is installed before the key is registered, and receives this controller as
    // userData without owning it.
    platform::installEventHandler(platform::getApplicationEventTarget(), hotKeyHandler, 1, &pressed,
                                  this, nullptr);
    platform::registerEventHotKey(toggleKeyCode, toggleModifiers, toggleHotKeyId,
                                  platform::getApplicationEventTarget(), 0, &hotKeyRef);
}
