#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// The keyboard extension's header names a field `explicit`, which C++ reserves.
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/linux/x11/hot_key_grab.h"

#include "platform/backend.h"
#include "platform/dispatch.h"
#include "platform/linux/application/qt_application.h"
#include "platform/linux/keys/key_symbols.h"
#include "platform/linux/xcb/xcb_events.h"

namespace platform::linux_desktop::x11 {

namespace {

using linux_desktop::rootWindow;
using linux_desktop::xcbConnection;

constexpr xcb_keysym_t numLockKeysym = 0xff7f;

struct Grab {
    std::uint32_t virtualKey;
    std::uint32_t modifiers;
    xcb_keysym_t keysym;
    std::uint16_t xModifiers;
    // The key's keycode in the present keymap while the grab is ours, XCB_NO_SYMBOL otherwise.
    xcb_keycode_t keycode = XCB_NO_SYMBOL;
    bool held = false;
    std::optional<xcb_timestamp_t> releasedAt;
};

std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> keySymbols() {
    return {xcb_key_symbols_alloc(xcbConnection()), &xcb_key_symbols_free};
}

xcb_keycode_t keycodeFor(xcb_key_symbols_t* symbols, xcb_keysym_t keysym) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    const xcb_keycode_t code = codes ? codes[0] : XCB_NO_SYMBOL;
    std::free(codes);
    return code;
}

// NumLock sits on whichever modifier the keymap puts it on, usually Mod2.
std::uint16_t numLockMask() {
    auto* connection = xcbConnection();
    auto symbols = keySymbols();
    const xcb_keycode_t numLock = keycodeFor(symbols.get(), numLockKeysym);
    std::uint16_t mask = XCB_MOD_MASK_2;
    auto* reply =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    if (!reply || numLock == XCB_NO_SYMBOL) {
        std::free(reply);
        return mask;
    }
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < reply->keycodes_per_modifier; ++i) {
            if (codes[modifier * reply->keycodes_per_modifier + i] == numLock)
                mask = static_cast<std::uint16_t>(1u << modifier);
        }
    }
    std::free(reply);
    return mask;
}

// The lock keys change the reported modifiers; a grab for each of their combinations makes the
// hot key work whatever locks are on.
std::array<std::uint16_t, 4> lockMasks() {
    const std::uint16_t numLock = numLockMask();
    return {0, XCB_MOD_MASK_LOCK, numLock, static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | numLock)};
}

// The first event code of the keyboard extension on Qt's connection, when the server has it.
std::optional<std::uint8_t> xkbFirstEvent() {
    const auto* extension = xcb_get_extension_data(xcbConnection(), &xcb_xkb_id);
    if (!extension || !extension->present)
        return std::nullopt;
    return extension->first_event;
}

// With detectable auto-repeat the server reports a held key's repeats as presses without
// releases, so a release followed by a press is always a new press, however close in time.
bool enableDetectableAutoRepeat() {
    auto* connection = xcbConnection();
    auto* use = xcb_xkb_use_extension_reply(
        connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION),
        nullptr);
    const bool supported = use && use->supported;
    std::free(use);
    if (!supported)
        return false;
    constexpr std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    auto* reply = xcb_xkb_per_client_flags_reply(
        connection,
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0),
        nullptr);
    const bool enabled = reply && (reply->value & flag);
    std::free(reply);
    return enabled;
}

// Presses of a grabbed combination reach the root window whatever has the focus. Held keys
// repeat: only the first press of a hold counts. Keymap changes move keys to other keycodes and
// NumLock to another modifier; the grabs follow them.
class HotKeyGrabs {
public:
    HotKeyGrabs()
        : lockMasks_(lockMasks()),
          xkbFirstEvent_(xkbFirstEvent()),
          detectableAutoRepeat_(xkbFirstEvent_ && enableDetectableAutoRepeat()) {
        linux_desktop::addXcbEventListener(
            [this](const xcb_generic_event_t& event) { return handle(event); });
    }

    bool grab(std::uint32_t virtualKey, std::uint32_t modifiers) {
        const auto keysym = linux_desktop::keysymForVirtualKey(virtualKey);
        const auto xModifiers = linux_desktop::xModifiersFor(modifiers);
        if (!keysym || !xModifiers)
            return false;
        Grab grab{virtualKey, modifiers, *keysym, *xModifiers, XCB_NO_SYMBOL, false, std::nullopt};
        if (!take(grab, keySymbols().get()))
            return false;
        grabs_.push_back(grab);
        return true;
    }

private:
    using LockMasks = std::array<std::uint16_t, 4>;

    // Grabs every lock variant of the combination, or none: when another program holds some of
    // them, the hot key is theirs. Grabbing a combination we hold already just renews it.
    static bool grabVariants(xcb_keycode_t keycode, std::uint16_t xModifiers,
                             const LockMasks& locks) {
        auto* connection = xcbConnection();
        std::vector<xcb_void_cookie_t> cookies;
        for (const std::uint16_t lock : locks) {
            cookies.push_back(xcb_grab_key_checked(connection, 0, rootWindow(), xModifiers | lock,
                                                   keycode, XCB_GRAB_MODE_ASYNC,
                                                   XCB_GRAB_MODE_ASYNC));
        }
        bool granted = true;
        for (const auto& cookie : cookies) {
            if (auto* error = xcb_request_check(connection, cookie)) {
                granted = false;
                std::free(error);
            }
        }
        if (!granted) {
            for (const std::uint16_t lock : locks)
                xcb_ungrab_key(connection, keycode, rootWindow(), xModifiers | lock);
            xcb_flush(connection);
        }
        return granted;
    }

    bool take(Grab& grab, xcb_key_symbols_t* symbols) {
        grab.keycode = keycodeFor(symbols, grab.keysym);
        if (grab.keycode != XCB_NO_SYMBOL &&
            grabVariants(grab.keycode, grab.xModifiers, lockMasks_)) {
            return true;
        }
        grab.keycode = XCB_NO_SYMBOL;
        return false;
    }

    // The server also reports a keymap change when typing moves from one keyboard to another,
    // and nothing moved; grabs that still fit are left alone. Where a key did move, the new grab
    // is made before the old one goes: the server may handle a press between two of our
    // requests, and it must find one of them. The old keycode may now be another key, which is
    // freed. A combination another program took meanwhile stays theirs until the next change.
    void keymapChanged() {
        const LockMasks locks = lockMasks();
        auto symbols = keySymbols();
        for (auto& grab : grabs_) {
            const xcb_keycode_t keycode = keycodeFor(symbols.get(), grab.keysym);
            if (keycode == grab.keycode && locks == lockMasks_)
                continue;
            const bool granted =
                keycode != XCB_NO_SYMBOL && grabVariants(keycode, grab.xModifiers, locks);
            if (grab.keycode != XCB_NO_SYMBOL) {
                for (const std::uint16_t lock : lockMasks_) {
                    const bool renewed = granted && keycode == grab.keycode &&
                                         std::find(locks.begin(), locks.end(), lock) != locks.end();
                    if (!renewed) {
                        xcb_ungrab_key(xcbConnection(), grab.keycode, rootWindow(),
                                       grab.xModifiers | lock);
                    }
                }
            }
            if (keycode != grab.keycode) {
                grab.held = false;
                grab.releasedAt.reset();
            }
            grab.keycode = granted ? keycode : XCB_NO_SYMBOL;
        }
        lockMasks_ = locks;
        xcb_flush(xcbConnection());
    }

    bool isKeymapChange(const xcb_generic_event_t& event) const {
        const auto type = event.response_type & 0x7f;
        if (type == XCB_MAPPING_NOTIFY) {
            return reinterpret_cast<const xcb_mapping_notify_event_t&>(event).request !=
                   XCB_MAPPING_POINTER;
        }
        // A client that uses the keyboard extension, as Qt does, gets its notices instead of
        // the core one for some changes (a new layout, for one).
        if (!xkbFirstEvent_ || type != *xkbFirstEvent_)
            return false;
        const auto xkbType = reinterpret_cast<const xcb_xkb_map_notify_event_t&>(event).xkbType;
        return xkbType == XCB_XKB_MAP_NOTIFY || xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY;
    }

    bool handle(const xcb_generic_event_t& event) {
        if (isKeymapChange(event)) {
            keymapChanged();
            // Qt follows the keymap too.
            return false;
        }
        const auto type = event.response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
        if (key.event != rootWindow() || key.detail == XCB_NO_SYMBOL)
            return false;
        if (type == XCB_KEY_RELEASE) {
            // The modifiers may already be up when the key is released.
            bool ours = false;
            for (auto& grab : grabs_) {
                if (grab.keycode == key.detail) {
                    grab.held = false;
                    grab.releasedAt = key.time;
                    ours = true;
                }
            }
            return ours;
        }
        const std::uint16_t modifiers = key.state & 0xff & ~lockMasks_[3];
        for (auto& grab : grabs_) {
            if (grab.keycode != key.detail || grab.xModifiers != modifiers)
                continue;
            // Without detectable auto-repeat a repeat is a release and a press with one
            // timestamp, which a very fast second press can look like too.
            const bool repeat = grab.held || (!detectableAutoRepeat_ && grab.releasedAt &&
                                              key.time == *grab.releasedAt);
            grab.held = true;
            if (!repeat) {
                dispatchMainAsync([virtualKey = grab.virtualKey, mods = grab.modifiers] {
                    backend::deliverHotKeyPressed(virtualKey, mods);
                });
            }
            return true;
        }
        return false;
    }

    LockMasks lockMasks_;
    std::optional<std::uint8_t> xkbFirstEvent_;
    bool detectableAutoRepeat_;
    std::vector<Grab> grabs_;
};

HotKeyGrabs& hotKeys() {
    static auto* instance = new HotKeyGrabs;
    return *instance;
}

}  // namespace

bool grabHotKey(std::uint32_t keyCode, std::uint32_t modifiers) {
    return hotKeys().grab(keyCode, modifiers);
}

}  // namespace platform::linux_desktop::x11
