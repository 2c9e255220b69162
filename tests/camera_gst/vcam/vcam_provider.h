#pragma once

#include <gst/gst.h>

// "tavelinvcamprovider": offers one "Video/Source" device, the virtual camera, ranked above the
// system's providers so it is the default. TAVELIN_VCAM_NAME names it. With TAVELIN_VCAM_NODE
// the device exists only while that file does, as a camera exists while its device node does,
// and its caps list the modes written in it.
G_BEGIN_DECLS

GType tavelin_vcam_provider_get_type();

G_END_DECLS
