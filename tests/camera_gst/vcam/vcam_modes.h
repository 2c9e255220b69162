#pragma once

#include <gst/gst.h>

// The modes of the virtual camera, as caps in the order a V4L2 camera lists them (raw video and
// image/jpeg structures, one per size): what its node holds, or one YUY2 720p mode at 30 fps when
// there is no node or it is empty. Written by the tests, read by both the device and its source.
G_BEGIN_DECLS

GstCaps* tavelin_vcam_modes(const gchar* node);

G_END_DECLS
