#pragma once

#include <gst/gst.h>

// A moving, face-like picture for demonstrations, in place of the test pattern: a person who
// sways, blinks, talks and waves, wearing a shirt whose text is printed mirror-inverted, so that
// it reads correctly only in a mirrored picture. Adds the drawing and a converter after `source`
// inside `bin` and returns the converter, whose output carries the picture.
GstElement* tavelinAddFacePicture(GstBin* bin, GstElement* source);
