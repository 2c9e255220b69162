/*
 * Paints a cartoon person over every video frame through the draw signal of a cairooverlay
 * element. draw scales the cairo context so that the frame height is 720 units, works out the
 * frame width in those units, and then paints the room, neck, arm, shirt and head in that order,
 * so each later layer covers the earlier ones. All motion comes from the buffer timestamp in
 * seconds, fed through sines of different periods, so a given timestamp always yields the same
 * picture. tavelinAddFacePicture inserts the overlay and a videoconvert after an existing source.
 */
#include "face_picture.h"

#include <cairo.h>

#include <cmath>
#include <initializer_list>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
// The picture is drawn in units of a frame 720 high; wider or narrower frames show more or less
// of the room around the person.
constexpr double unitHeight = 720;

// Takes 0xRRGGBB and splits it into cairo's 0–1 channels; for example, 0x1f6fb2 gives about 0.12,
// 0.44 and 0.70.
void setColour(cairo_t* cr, unsigned rgb) {
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xff) / 255.0, ((rgb >> 8) & 0xff) / 255.0,
                         (rgb & 0xff) / 255.0);
}

// Scales a unit circle to get the ellipse. The path survives cairo_restore, and only the transform
// is undone, so a later fill or stroke runs under the caller's unscaled transform.
void ellipse(cairo_t* cr, double x, double y, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * pi);
    cairo_restore(cr);
}

void fillEllipse(cairo_t* cr, double x, double y, double rx, double ry, unsigned rgb) {
    ellipse(cr, x, y, rx, ry);
    setColour(cr, rgb);
    cairo_fill(cr);
}

// cairo_stroke consumes the current path, so every segment added since the last fill or stroke is
// drawn with this width and colour.
void stroke(cairo_t* cr, double width, unsigned rgb) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    setColour(cr, rgb);
    cairo_stroke(cr);
}

void room(cairo_t* cr, double width) {
    // The gradient runs from unit 0 to 720 down the frame, and cairo_paint covers the whole
    // surface whatever its width.
    cairo_pattern_t* wall = cairo_pattern_create_linear(0, 0, 0, unitHeight);
    cairo_pattern_add_color_stop_rgb(wall, 0, 0.27, 0.33, 0.42);
    cairo_pattern_add_color_stop_rgb(wall, 1, 0.12, 0.15, 0.2);
    cairo_set_source(cr, wall);
    cairo_paint(cr);
    cairo_pattern_destroy(wall);
    // A picture frame on the wall, on the camera's left.
    cairo_rectangle(cr, width * 0.08, 90, 170, 120);
    stroke(cr, 10, 0xb08d57);
}

// The arm is one thick line from the shoulder to just below the hand. The hand is drawn in a frame
// rotated about its centre, so the fingers and the palm rock together.
void waving(cairo_t* cr, double bodyX, double t) {
    const double shoulderX = bodyX + 200, shoulderY = 600;
    const double handX = bodyX + 330, handY = 330;
    cairo_move_to(cr, shoulderX, shoulderY);
    cairo_line_to(cr, handX, handY + 60);
    stroke(cr, 70, 0x1f6fb2);
    cairo_save(cr);
    cairo_translate(cr, handX, handY);
    // Swings up to ±0.35 radians, 1.4 times a second.
    cairo_rotate(cr, 0.35 * std::sin(2 * pi * 1.4 * t));
    for (int finger = 0; finger < 4; ++finger) {
        // The fingers start at x = -27, -9, 9 and 27, and the 1.25 factor spreads their tips
        // outward. The two outer fingers end 14 units short.
        const double x = -27 + 18 * finger;
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x * 1.25, -62 + (finger == 0 || finger == 3 ? 14 : 0));
    }
    cairo_move_to(cr, 30, 10);
    cairo_line_to(cr, 62, -18);
    // Strokes all four fingers and the thumb in one go. The palm is then filled over their bases.
    stroke(cr, 17, 0xe8b07a);
    fillEllipse(cr, 0, 12, 40, 44, 0xe8b07a);
    cairo_restore(cr);
}

void shirt(cairo_t* cr, double bodyX) {
    // Centred at 790 with a radius of 260, the body reaches past the 720 bottom edge, so only its
    // top shows.
    fillEllipse(cr, bodyX, 790, 300, 260, 0x1f6fb2);
    // Printed mirror-inverted: the camera sees it reversed, a mirror shows it the right way.
    cairo_save(cr);
    cairo_translate(cr, bodyX, 0);
    // Flips x about bodyX, which is what mirror-inverts the text.
    cairo_scale(cr, -1, 1);
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 76);
    cairo_text_extents_t extents;
    const char* text = "MIRROR";
    cairo_text_extents(cr, text, &extents);
    // Centres the inked text on bodyX, the x bearing correcting for the glyphs' offset from the
    // pen. 665 is the baseline.
    cairo_move_to(cr, -extents.width / 2 - extents.x_bearing, 665);
    setColour(cr, 0xffffff);
    cairo_show_text(cr, text);
    cairo_restore(cr);
}

void neck(cairo_t* cr, double x, double y) {
    // Runs from 100 to 250 units below the head's centre, and is drawn first so the shirt and face
    // cover both ends.
    cairo_rectangle(cr, x - 42, y + 100, 84, 150);
    setColour(cr, 0xd99a66);
    cairo_fill(cr);
}

void head(cairo_t* cr, double x, double y, double t) {
    // The hair ellipse sits behind and slightly above the face, so it shows as an outline around
    // it. The ears follow, then the face.
    fillEllipse(cr, x, y - 25, 134, 160, 0x3b2414);
    fillEllipse(cr, x - 120, y + 10, 20, 32, 0xe8b07a);
    fillEllipse(cr, x + 120, y + 10, 20, 32, 0xe8b07a);
    fillEllipse(cr, x, y + 15, 120, 142, 0xe8b07a);
    // The fringe, swept to one side.
    cairo_move_to(cr, x - 124, y - 10);
    cairo_curve_to(cr, x - 110, y - 200, x + 90, y - 210, x + 124, y - 20);
    cairo_curve_to(cr, x + 60, y - 90, x - 40, y - 70, x - 124, y - 10);
    setColour(cr, 0x3b2414);
    cairo_fill(cr);

    // The eyes are closed for 0.16 s in every 3.3 s.
    const bool blinking = std::fmod(t, 3.3) < 0.16;
    // The pupils wander up to 11 units across and 4 up or down, with periods of 4.1 s and 2.9 s.
    const double lookX = 11 * std::sin(2 * pi * t / 4.1), lookY = 4 * std::cos(2 * pi * t / 2.9);
    for (double side : {-1.0, 1.0}) {
        const double eyeX = x + side * 46, eyeY = y - 5;
        // side is -1 for the eye on the camera's left. The eyebrow's inner end shifts by side * 2
        // so the two brows tilt differently.
        cairo_move_to(cr, eyeX - 28, eyeY - 34 + side * 2);
        cairo_line_to(cr, eyeX + 24, eyeY - 38);
        stroke(cr, 9, 0x3b2414);
        if (blinking) {
            cairo_move_to(cr, eyeX - 24, eyeY);
            cairo_line_to(cr, eyeX + 24, eyeY);
            stroke(cr, 5, 0x5a3a22);
        } else {
            fillEllipse(cr, eyeX, eyeY, 26, 17, 0xffffff);
            fillEllipse(cr, eyeX + lookX, eyeY + lookY, 10, 10, 0x2b4a6f);
        }
    }
    cairo_move_to(cr, x + 4, y + 10);
    cairo_line_to(cr, x - 10, y + 48);
    cairo_line_to(cr, x + 8, y + 52);
    stroke(cr, 6, 0xc7875a);

    // Runs between 0 and 1 at 1.7 cycles a second, so the mouth's height varies from 6 to 24
    // units.
    const double open = 0.5 + 0.5 * std::sin(2 * pi * 1.7 * t);
    fillEllipse(cr, x, y + 88, 40, 6 + 18 * open, 0x8a2d2d);
    // With y pointing down, the angles from 0.2π to 0.8π trace the lower part of the circle: a
    // smile below y + 70.
    cairo_arc(cr, x, y + 70, 48, 0.2 * pi, 0.8 * pi);
    stroke(cr, 5, 0xb0504a);
}

// Fits the cairooverlay draw signal: overlay, context, timestamp, duration, user data. For
// example, a 1280×720 frame gives a scale of 1 and a width of 1280, and a 640×480 frame gives
// 0.667 and a width of 960 units.
void draw(GstElement*, cairo_t* cr, guint64 timestamp, guint64, gpointer) {
    cairo_surface_t* target = cairo_get_target(cr);
    const double scale = cairo_image_surface_get_height(target) / unitHeight;
    const double width = cairo_image_surface_get_width(target) / scale;
    const double t = timestamp / 1e9;
    cairo_save(cr);
    cairo_scale(cr, scale, scale);
    room(cr, width);
    // The body sways ±45 units over 5.3 s. The head adds ±12 units of its own sway and bobs ±8
    // units.
    const double bodyX = width / 2 + 45 * std::sin(2 * pi * t / 5.3);
    const double headX = bodyX + 12 * std::sin(2 * pi * t / 2.6);
    const double headY = 300 + 8 * std::sin(2 * pi * t / 3.1);
    neck(cr, headX, headY);
    waving(cr, bodyX, t);
    shirt(cr, bodyX);
    head(cr, headX, headY, t);
    cairo_restore(cr);
}

}  // namespace

// Adds the overlay and the converter to bin and links source → overlay → converter. The caller
// links the returned converter onward.
GstElement* tavelinAddFacePicture(GstBin* bin, GstElement* source) {
    GstElement* overlay = gst_element_factory_make("cairooverlay", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    g_signal_connect(overlay, "draw", G_CALLBACK(draw), nullptr);
    gst_bin_add_many(bin, overlay, convert, nullptr);
    gst_element_link_many(source, overlay, convert, nullptr);
    return convert;
}
