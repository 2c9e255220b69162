/*
 * Smart pointers that release GLib and GStreamer objects with the matching unref or free call, so
 * each owned reference is given back exactly once. ObjectPtr holds GObjects, MiniObjectPtr holds
 * caps and buffers, and GCharPtr holds strings GLib allocated.
 */
#pragma once

#include <gst/gst.h>

#include <memory>

namespace platform::gst {

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};

// Owns one reference to a GObject (GstObject included); floating references must be sunk first.
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

// Takes over a reference the caller already owns, adding none.
template <typename T>
ObjectPtr<T> adoptRef(T* object) {
    return ObjectPtr<T>(object);
}

// Adds a reference of its own, so the caller keeps theirs; null stays null.
template <typename T>
ObjectPtr<T> takeRef(T* object) {
    return ObjectPtr<T>(object ? static_cast<T*>(gst_object_ref(object)) : nullptr);
}

struct MiniObjectUnref {
    void operator()(gpointer object) const { gst_mini_object_unref(GST_MINI_OBJECT_CAST(object)); }
};

template <typename T>
using MiniObjectPtr = std::unique_ptr<T, MiniObjectUnref>;

struct GFree {
    void operator()(gpointer memory) const { g_free(memory); }
};

using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace platform::gst
