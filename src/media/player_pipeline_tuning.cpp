#include "media/player_pipeline_tuning.h"

#include <QByteArray>
#include <QtGlobal>

#if TALONTRIM_HAVE_GSTREAMER
#include <gst/gst.h>

#include <cstring>

namespace {

// A tracer only for its hook on new elements: GStreamer's one way to reach the elements of a
// pipeline that another library builds.
struct TuningTracer
{
    GstTracer parent;
};

struct TuningTracerClass
{
    GstTracerClass parent_class;
};

GType tuning_tracer_type()
{
    static const GType type = g_type_register_static_simple(GST_TYPE_TRACER,
                                                            "TalontrimPipelineTuning",
                                                            sizeof(TuningTracerClass),
                                                            nullptr,
                                                            sizeof(TuningTracer),
                                                            nullptr,
                                                            GTypeFlags(0));
    return type;
}

bool is_picture_converter(const gchar *factory_name)
{
    for (const char *name : {"videoconvert", "videoconvertscale", "videoscale"})
        if (std::strcmp(factory_name, name) == 0)
            return true;
    return false;
}

// Runs on whichever thread made the element, before the element is used.
void element_new(GObject *, GstClockTime, GstElement *element)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory || !is_picture_converter(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory))))
        return;
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "n-threads"))
        g_object_set(element, "n-threads", guint(0), nullptr); // 0: one thread a core
}

bool player_uses_gstreamer()
{
    // Qt 6.4 plays through GStreamer alone on Linux; later versions choose their backend, and
    // name it in QT_MEDIA_BACKEND when the user chose one.
    const QByteArray backend = qgetenv("QT_MEDIA_BACKEND");
    if (!backend.isEmpty())
        return backend == "gstreamer";
    return QT_VERSION < QT_VERSION_CHECK(6, 5, 0);
}

} // namespace

void tune_player_pipelines()
{
    static bool done = false;
    if (done || !player_uses_gstreamer())
        return;
    done = true;
    if (!gst_init_check(nullptr, nullptr, nullptr))
        return; // the player reports its own failure
    auto *tracer = static_cast<GstTracer *>(g_object_new(tuning_tracer_type(), nullptr));
    gst_object_ref_sink(tracer); // kept for the life of the process
    gst_tracing_register_hook(tracer, "element-new", G_CALLBACK(element_new));
}

#else

void tune_player_pipelines() {}

#endif
