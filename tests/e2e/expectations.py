"""What the overlay should look like, computed here from first principles: the in-memory
camera's test image (64x48: red rising left to right, green top to bottom), filled into the
screen keeping its aspect ratio, mirrored, faded by the radial vignette, at an opacity, over the
window beneath."""

import math

from desktop import SCREEN_HEIGHT, SCREEN_WIDTH

FRAME_WIDTH = 64
FRAME_HEIGHT = 48
VIGNETTE = [(0.05, 1.0), (0.4, 0.9), (0.65, 0.45), (0.85, 0.0), (1.0, 0.0)]


def frame_pixel(x, y):
    x = min(max(x, 0), FRAME_WIDTH - 1)
    y = min(max(y, 0), FRAME_HEIGHT - 1)
    block = FRAME_WIDTH // 8 <= x < FRAME_WIDTH // 4 and FRAME_HEIGHT // 8 <= y < FRAME_HEIGHT // 4
    if block:
        return (0, 0, 255)
    return (x * 255 // (FRAME_WIDTH - 1), y * 255 // (FRAME_HEIGHT - 1), 0)


def camera_at(screen_x, screen_y):
    """The camera's colour under a screen pixel: aspect-fill, mirrored, bilinear."""
    scale = max(SCREEN_WIDTH / FRAME_WIDTH, SCREEN_HEIGHT / FRAME_HEIGHT)
    left = (SCREEN_WIDTH - FRAME_WIDTH * scale) / 2
    top = (SCREEN_HEIGHT - FRAME_HEIGHT * scale) / 2
    mirrored_x = SCREEN_WIDTH - (screen_x + 0.5)
    u = (mirrored_x - left) / scale - 0.5
    v = (screen_y + 0.5 - top) / scale - 0.5
    x0, y0 = math.floor(u), math.floor(v)
    fx, fy = u - x0, v - y0
    result = []
    for channel in range(3):
        top_row = (frame_pixel(x0, y0)[channel] * (1 - fx) + frame_pixel(x0 + 1, y0)[channel] * fx)
        bottom_row = (frame_pixel(x0, y0 + 1)[channel] * (1 - fx) +
                      frame_pixel(x0 + 1, y0 + 1)[channel] * fx)
        result.append(top_row * (1 - fy) + bottom_row * fy)
    return result


def vignette_at(screen_x, screen_y):
    dx = ((screen_x + 0.5) / SCREEN_WIDTH - 0.5) / 0.5
    dy = ((screen_y + 0.5) / SCREEN_HEIGHT - 0.5) / 0.5
    r = math.hypot(dx, dy)
    if r <= VIGNETTE[0][0]:
        return VIGNETTE[0][1]
    for (r0, a0), (r1, a1) in zip(VIGNETTE, VIGNETTE[1:]):
        if r <= r1:
            return a0 + (a1 - a0) * (r - r0) / (r1 - r0)
    return VIGNETTE[-1][1]


def overlay_pixel(screen_x, screen_y, opacity, beneath):
    weight = opacity * vignette_at(screen_x, screen_y)
    camera = camera_at(screen_x, screen_y)
    return tuple(beneath[c] * (1 - weight) + camera[c] * weight for c in range(3))


def close(actual, expected, tolerance=3):
    return all(abs(a - e) <= tolerance for a, e in zip(actual, expected))
