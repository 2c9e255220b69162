#pragma once

#include <cstdint>

// A system-wide hot-key service in the shape of an event manager: handlers are installed for
// event types on an event target, hot keys are registered with a four-character signature and an
// id, and a press reaches the handlers as an event whose direct object is that identifier.
namespace platform {

using OSStatus = std::int32_t;
using FourCharCode = std::uint32_t;

inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus eventNotHandledErr = -9874;
inline constexpr OSStatus eventHotKeyExistsErr = -9878;
inline constexpr OSStatus paramErr = -50;
inline constexpr OSStatus eventParameterNotFoundErr = -9870;

constexpr FourCharCode fourCharCode(const char (&code)[5]) {
    return (FourCharCode(std::uint8_t(code[0])) << 24) |
           (FourCharCode(std::uint8_t(code[1])) << 16) |
           (FourCharCode(std::uint8_t(code[2])) << 8) | FourCharCode(std::uint8_t(code[3]));
}

inline constexpr FourCharCode eventClassKeyboard = fourCharCode("keyb");
inline constexpr std::uint32_t eventHotKeyPressed = 5;
inline constexpr FourCharCode eventParamDirectObject = fourCharCode("----");
inline constexpr FourCharCode typeEventHotKeyID = fourCharCode("hkid");

// Modifier bits and the virtual key code of the G key (ANSI layout).
inline constexpr std::uint32_t cmdKey = 0x100;
inline constexpr std::uint32_t shiftKey = 0x200;
inline constexpr std::uint32_t optionKey = 0x800;
inline constexpr std::uint32_t controlKey = 0x1000;
inline constexpr std::uint32_t virtualKeyG = 5;

struct EventTypeSpec {
    FourCharCode eventClass;
    std::uint32_t eventKind;
};

struct EventHotKeyID {
    FourCharCode signature;
    std::uint32_t id;
};

struct OpaqueEventTarget;
struct OpaqueEvent;
struct OpaqueEventHandlerCall;
struct OpaqueEventHandler;
struct OpaqueEventHotKey;
using EventTargetRef = OpaqueEventTarget*;
using EventRef = OpaqueEvent*;
using EventHandlerCallRef = OpaqueEventHandlerCall*;
using EventHandlerRef = OpaqueEventHandler*;
using EventHotKeyRef = OpaqueEventHotKey*;

using EventHandlerProcPtr = OSStatus (*)(EventHandlerCallRef nextHandler, EventRef event,
                                         void* userData);

EventTargetRef getApplicationEventTarget();

// `outRef` may be null. The user data is passed to the handler as given and is not owned.
OSStatus installEventHandler(EventTargetRef target, EventHandlerProcPtr handler,
                             std::uint32_t numTypes, const EventTypeSpec* list, void* userData,
                             EventHandlerRef* outRef);

// Fails with eventHotKeyExistsErr when the combination is held elsewhere.
OSStatus registerEventHotKey(std::uint32_t keyCode, std::uint32_t modifiers, EventHotKeyID id,
                             EventTargetRef target, std::uint32_t options, EventHotKeyRef* outRef);

OSStatus getEventParameter(EventRef event, FourCharCode name, FourCharCode desiredType,
                           FourCharCode* actualType, std::uint32_t bufferSize,
                           std::uint32_t* actualSize, void* data);

}  // namespace platform
