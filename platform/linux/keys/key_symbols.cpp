/*
 * Translates virtual key codes into X keysyms and modifier bits into X modifier masks.
 */
#include "platform/linux/keys/key_symbols.h"

#include <array>
#include <utility>

#include "platform/hotkeys.h"

namespace platform::linux_desktop {

namespace {

// Virtual key code -> the ASCII character on the key, which is also its X keysym.
constexpr std::pair<std::uint32_t, char> keys[] = {
    {0, 'a'},   {1, 's'},  {2, 'd'},  {3, 'f'},  {4, 'h'},  {5, 'g'},   {6, 'z'},  {7, 'x'},
    {8, 'c'},   {9, 'v'},  {11, 'b'}, {12, 'q'}, {13, 'w'}, {14, 'e'},  {15, 'r'}, {16, 'y'},
    {17, 't'},  {18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {22, '6'},  {23, '5'}, {24, '='},
    {25, '9'},  {26, '7'}, {27, '-'}, {28, '8'}, {29, '0'}, {30, ']'},  {31, 'o'}, {32, 'u'},
    {33, '['},  {34, 'i'}, {35, 'p'}, {37, 'l'}, {38, 'j'}, {39, '\''}, {40, 'k'}, {41, ';'},
    {42, '\\'}, {43, ','}, {44, '/'}, {45, 'n'}, {46, 'm'}, {47, '.'},  {49, ' '}, {50, '`'},
};

}  // namespace

std::optional<xcb_keysym_t> keysymForVirtualKey(std::uint32_t virtualKey) {
    // A linear search over the table; a code that is not listed gives nullopt.
    for (const auto& [code, character] : keys) {
        if (code == virtualKey)
            return static_cast<xcb_keysym_t>(character);
    }
    return std::nullopt;
}

std::optional<std::uint16_t> xModifiersFor(std::uint32_t modifiers) {
    constexpr std::array<std::pair<std::uint32_t, std::uint16_t>, 4> map{{
        {cmdKey, XCB_MOD_MASK_4},
        {optionKey, XCB_MOD_MASK_1},
        {controlKey, XCB_MOD_MASK_CONTROL},
        {shiftKey, XCB_MOD_MASK_SHIFT},
    }};
    // Each known modifier bit adds its X mask, so cmdKey | shiftKey gives XCB_MOD_MASK_4 |
    // XCB_MOD_MASK_SHIFT, and no modifiers give 0 rather than nullopt.
    std::uint16_t mask = 0;
    std::uint32_t known = 0;
    for (const auto& [bit, xMask] : map) {
        known |= bit;
        if (modifiers & bit)
            mask |= xMask;
    }
    // Any bit outside the four known ones makes the whole combination untranslatable, rather than
    // being dropped from the mask.
    if (modifiers & ~known)
        return std::nullopt;
    return mask;
}

}  // namespace platform::linux_desktop
