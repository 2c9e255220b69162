/*
 * Registers the virtual camera's source element and its device provider in the tavelinvcam plugin.
 */
#include <gst/gst.h>

#include "vcam_provider.h"
#include "vcam_src.h"

static gboolean registerFeatures(GstPlugin* plugin) {
    // The element's NONE rank keeps autoplugging from choosing it. The && skips registering the
    // provider when the element fails.
    return gst_element_register(plugin, "tavelinvcamsrc", GST_RANK_NONE,
                                tavelin_vcam_src_get_type()) &&
           gst_device_provider_register(plugin, "tavelinvcamprovider", GST_RANK_PRIMARY + 10,
                                        tavelin_vcam_provider_get_type());
}

#define PACKAGE "tavelin"
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, tavelinvcam,
                  "Virtual camera for Tavelin's tests", registerFeatures, "1.0", "Proprietary",
                  "tavelin", "tavelin")
