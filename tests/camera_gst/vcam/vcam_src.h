#pragma once

#include <gst/gst.h>

// "tavelinvcamsrc": a live test pattern (or, with TAVELIN_VCAM_PICTURE=face in the environment,
// a moving person) that behaves like a camera behind a device node. With a node it opens the node
// on the way to READY (and fails as a camera would when it cannot), keeps it open while it runs,
// takes its mode from the caps written in the node (if any) and reports an error once the node
// disappears, as an unplugged camera does.
G_BEGIN_DECLS

GType tavelin_vcam_src_get_type();

G_END_DECLS
