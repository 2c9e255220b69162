#pragma once

#include <gst/gst.h>

// "tavelinvcamsrc": a live test pattern (or, with TAVELIN_VCAM_PICTURE in the environment, "face":
// a moving person; "steps": a grey that changes every frame) that behaves like a camera behind a
// device node. With a node it opens the node on the way to READY (and fails as a camera would
// when it cannot), keeps it open while it runs and reports an error once the node disappears, as
// an unplugged camera does. It offers the modes written in the node (see vcam_modes.h) and sends
// the one the pipeline asks for, encoding it when that is MJPEG (a still picture once only, as
// a camera's own encoder costs the computer nothing).
G_BEGIN_DECLS

GType tavelin_vcam_src_get_type();

G_END_DECLS
