/*
 * Holds event handlers and hot keys in one process-wide Registry and dispatches hot-key presses to
 * the handlers. installEventHandler and registerEventHotKey add entries. The backend reports
 * presses through deliverHotKeyPressed for a granted combination, deliverRequestedHotKeysPressed
 * for every requested one, or deliverHotKeyEvent with only an id. All three go through sendEvent,
 * which offers the event to matching handlers in installation order until one handles it.
 * getEventParameter lets a handler read the hot key id back out of the event.
 */
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/backend.h"
#include "platform/hotkeys.h"

// The event manager's handler table and hot-key registry; the backend grabs the keys and reports
// presses. Main thread only. Also the reset of every shared model, which starts with these.
struct platform::OpaqueEventTarget {};
// Handed to handler procs as the call reference; it carries no data.
struct platform::OpaqueEventHandlerCall {};
// The event types are copied from the caller's list, so that list need not outlive the
// installation.
struct platform::OpaqueEventHandler {
    platform::EventTargetRef target;
    platform::EventHandlerProcPtr proc;
    std::vector<platform::EventTypeSpec> types;
    void* userData;
};
struct platform::OpaqueEventHotKey {
    std::uint32_t keyCode;
    std::uint32_t modifiers;
    platform::EventHotKeyID id;
    platform::EventTargetRef target;
};
// Only keyboard hot-key events are built here, so an event carries just its class, kind and hot
// key id.
struct platform::OpaqueEvent {
    platform::FourCharCode eventClass;
    std::uint32_t eventKind;
    platform::EventHotKeyID hotKeyId;
};

namespace platform {

namespace {

// Handlers and granted hot keys sit behind unique_ptr, so the refs handed out keep pointing at the
// same entries while the vectors grow.
struct Registry {
    OpaqueEventTarget applicationTarget;
    std::vector<std::unique_ptr<OpaqueEventHandler>> handlers;
    std::vector<std::unique_ptr<OpaqueEventHotKey>> hotKeys;
    // Every combination the application asked for, granted by the desktop or not: the desktop's
    // other ways in press these.
    std::vector<OpaqueEventHotKey> requested;
};

// A function-local static, built on first use.
Registry& registry() {
    static Registry instance;
    return instance;
}

// A handler installed during dispatch is not offered this event. The first status other than
// eventNotHandledErr, noErr included, ends the walk and is returned.
OSStatus sendEvent(EventTargetRef target, OpaqueEvent event) {
    // Handlers may install others while running; walk a snapshot.
    std::vector<OpaqueEventHandler> snapshot;
    for (const auto& handler : registry().handlers)
        snapshot.push_back(*handler);
    OpaqueEventHandlerCall call;
    for (const auto& handler : snapshot) {
        const bool wanted = std::any_of(handler.types.begin(), handler.types.end(), [&](auto type) {
            return type.eventClass == event.eventClass && type.eventKind == event.eventKind;
        });
        // Targets are compared by pointer identity.
        if (handler.target != target || !wanted)
            continue;
        const OSStatus status = handler.proc(&call, &event, handler.userData);
        if (status != eventNotHandledErr)
            return status;
    }
    return eventNotHandledErr;
}

}  // namespace

EventTargetRef getApplicationEventTarget() {
    return &registry().applicationTarget;
}

OSStatus installEventHandler(EventTargetRef target, EventHandlerProcPtr handler,
                             std::uint32_t numTypes, const EventTypeSpec* list, void* userData,
                             EventHandlerRef* outRef) {
    // A zero numTypes with a null list is accepted; that handler has no types and matches no
    // event.
    if (!target || !handler || (numTypes > 0 && !list))
        return paramErr;
    auto entry = std::make_unique<OpaqueEventHandler>(
        OpaqueEventHandler{target, handler, {list, list + numTypes}, userData});
    if (outRef)
        *outRef = entry.get();
    registry().handlers.push_back(std::move(entry));
    return noErr;
}

OSStatus registerEventHotKey(std::uint32_t keyCode, std::uint32_t modifiers, EventHotKeyID id,
                             EventTargetRef target, std::uint32_t /*options*/,
                             EventHotKeyRef* outRef) {
    // The request is recorded before the grab is tried, so even a refused combination is pressed
    // by deliverRequestedHotKeysPressed. A repeated combination keeps the id and target of its
    // first request.
    if (!target || !outRef)
        return paramErr;
    auto& requested = registry().requested;
    const bool askedBefore = std::any_of(requested.begin(), requested.end(), [&](auto& hotKey) {
        return hotKey.keyCode == keyCode && hotKey.modifiers == modifiers;
    });
    if (!askedBefore)
        requested.push_back({keyCode, modifiers, id, target});
    auto& hotKeys = registry().hotKeys;
    const bool ours = std::any_of(hotKeys.begin(), hotKeys.end(), [&](const auto& hotKey) {
        return hotKey->keyCode == keyCode && hotKey->modifiers == modifiers;
    });
    // A combination already granted here is refused without asking the desktop again. A grab the
    // desktop refuses gives the same error and a null ref.
    if (ours || !backend::desktop().grabHotKey(keyCode, modifiers)) {
        *outRef = nullptr;
        return eventHotKeyExistsErr;
    }
    hotKeys.push_back(
        std::make_unique<OpaqueEventHotKey>(OpaqueEventHotKey{keyCode, modifiers, id, target}));
    *outRef = hotKeys.back().get();
    return noErr;
}

OSStatus getEventParameter(EventRef event, FourCharCode name, FourCharCode desiredType,
                           FourCharCode* actualType, std::uint32_t bufferSize,
                           std::uint32_t* actualSize, void* data) {
    if (!event)
        return paramErr;
    // Only the hot key id of a keyboard event can be read; any other name or type is reported as
    // not found.
    if (name != eventParamDirectObject || desiredType != typeEventHotKeyID ||
        event->eventClass != eventClassKeyboard) {
        return eventParameterNotFoundErr;
    }
    const std::uint32_t size = sizeof(EventHotKeyID);
    if (actualType)
        *actualType = typeEventHotKeyID;
    if (actualSize)
        *actualSize = size;
    // A smaller buffer receives a truncated id, while actualSize still reports the full size.
    if (data)
        std::memcpy(data, &event->hotKeyId, std::min(bufferSize, size));
    return noErr;
}

namespace backend {

// Every EventHandlerRef and EventHotKeyRef handed out earlier refers to a destroyed entry
// afterwards and must not be used.
void resetSharedState() {
    registry().handlers.clear();
    registry().hotKeys.clear();
    registry().requested.clear();
    NotificationCenter::defaultCenter().removeAllObservers();
    Application::sharedApplication().setDelegate(nullptr);
    setProcessArguments(0, nullptr);
}

void deliverHotKeyPressed(std::uint32_t keyCode, std::uint32_t modifiers) {
    // Matches are copied first, because a handler that registers a hot key during dispatch grows
    // hotKeys, which could reallocate the vector being walked.
    std::vector<OpaqueEventHotKey> matches;
    for (const auto& hotKey : registry().hotKeys) {
        if (hotKey->keyCode == keyCode && hotKey->modifiers == modifiers)
            matches.push_back(*hotKey);
    }
    for (const auto& hotKey : matches) {
        sendEvent(hotKey.target, {eventClassKeyboard, eventHotKeyPressed, hotKey.id});
    }
}

void deliverRequestedHotKeysPressed() {
    // A copy, for the same reason: a handler may add requests while this runs.
    const auto requested = registry().requested;
    for (const auto& hotKey : requested)
        sendEvent(hotKey.target, {eventClassKeyboard, eventHotKeyPressed, hotKey.id});
}

// Goes to the application target whatever target the key was registered with.
OSStatus deliverHotKeyEvent(EventHotKeyID id) {
    return sendEvent(getApplicationEventTarget(), {eventClassKeyboard, eventHotKeyPressed, id});
}

}  // namespace backend
}  // namespace platform
