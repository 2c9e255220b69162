#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "platform/linux/x11/hot_key_grab.h"

#include "platform/backend.h"
#include "platform/dispatch.h"
#include "platform/linux/mac_keys.h"
#include "platform/linux/qt_application.h"
#include "platform/linux/x11/xcb_events.h"

namespace platform::linux_desktop::x11 {

namespace {

using linux_desktop::rootWindow;
using linux_desktop::xcbConnection;

constexpr xcb_keysym_t numLockKeysym = 0xff7f;

struct Grab {
    std::uint32_t virtualKey;
    std::uint32_t modifiers;
    xcb_keycode_t keycode;
    std::uint16_t xModifiers;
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

// Presses of a grabbed combination reach the root window whatever has the focus. Held keys
// repeat: only the first press of a hold counts, whether the server reports repeats as presses
// alone or as release-press pairs with one timestamp.
class HotKeyGrabs {
public:
    HotKeyGrabs() : lockMasks_{0, XCB_MOD_MASK_LOCK, numLockMask(), 0} {
        lockMasks_[3] = XCB_MOD_MASK_LOCK | lockMasks_[2];
        linux_desktop::addXcbEventListener(
            [this](const xcb_generic_event_t& event) { return handle(event); });
    }

    bool grab(std::uint32_t virtualKey, std::uint32_t modifiers) {
        const auto keysym = linux_desktop::keysymForVirtualKey(virtualKey);
        const auto xModifiers = linux_desktop::xModifiersFor(modifiers);
        if (!keysym || !xModifiers)
            return false;
        const xcb_keycode_t keycode = keycodeFor(keySymbols().get(), *keysym);
        if (keycode == XCB_NO_SYMBOL)
            return false;

        // The lock keys change the reported modifiers; a grab for each of their combinations
        // makes the hot key work whatever locks are on.
        auto* connection = xcbConnection();
        std::vector<xcb_void_cookie_t> cookies;
        for (const std::uint16_t lock : lockMasks_) {
            cookies.push_back(xcb_grab_key_checked(connection, 0, rootWindow(), *xModifiers | lock,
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
            // Another program holds some of the combinations; release the ones we got.
            for (const std::uint16_t lock : lockMasks_)
                xcb_ungrab_key(connection, keycode, rootWindow(), *xModifiers | lock);
            xcb_flush(connection);
            return false;
        }
        grabs_.push_back({virtualKey, modifiers, keycode, *xModifiers, false, std::nullopt});
        return true;
    }

private:
    bool handle(const xcb_generic_event_t& event) {
        const auto type = event.response_type & 0x7f;
        if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
            return false;
        const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
        if (key.event != rootWindow())
            return false;
        const std::uint16_t locks = lockMasks_[3];
        const std::uint16_t modifiers = key.state & 0xff & ~locks;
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
        for (auto& grab : grabs_) {
            if (grab.keycode != key.detail || grab.xModifiers != modifiers)
                continue;
            const bool repeat = grab.held || (grab.releasedAt && key.time == *grab.releasedAt);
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

    std::array<std::uint16_t, 4> lockMasks_;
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
