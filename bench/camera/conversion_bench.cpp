// Turns one 1280x720 YUY2 camera picture into BGRA with each variant of the row conversion this
// processor runs and with GStreamer's own converter, set up as the capture pipeline sets up its
// converter (no dithering, no chroma filtering), side by side in one run, and prints their ratios.
#include <benchmark/benchmark.h>
#include <gst/video/video.h>

#include <cstdio>
#include <vector>

#include "bench/median_reporter.h"
#include "platform/linux/camera/picture/yuy2_rows.h"

namespace {

using platform::gst::Yuy2Row;

constexpr int width = 1280, height = 720;

// Index 0 is the portable converter and any other index is the AVX2 one, which is empty on a
// processor without it. DenseRange(0, 1) below runs both.
Yuy2Row variant(int index) {
    return index == 0 ? platform::gst::portableYuy2Row() : platform::gst::avx2Yuy2Row();
}

void convertPicture(benchmark::State& state) {
    const Yuy2Row row = variant(int(state.range(0)));
    if (!row) {
        state.SkipWithError("not on this processor");
        return;
    }
    // YUY2 packs two pixels in four bytes, so a row is width*2 = 2560 bytes. That is why the fill
    // adds i / 2560, the row index, to i*7, wrapping to a byte.
    std::vector<std::uint8_t> yuy2(std::size_t(width) * height * 2);
    for (std::size_t i = 0; i < yuy2.size(); ++i)
        yuy2[i] = std::uint8_t(i * 7 + i / 2560);
    // BGRA takes four bytes a pixel, so each output row is 5120 bytes.
    std::vector<std::uint8_t> bgra(std::size_t(width) * height * 4);
    const auto matrix = platform::gst::YuvMatrix::of(0.2126, 0.0722, 16, 219, 224);
    // Each iteration converts all 720 rows, reading at y*2560 and writing at y*5120. DoNotOptimize
    // and ClobberMemory keep the written pixels from being optimised away.
    for (auto _ : state) {
        for (int y = 0; y < height; ++y)
            row(&yuy2[std::size_t(y) * width * 2], &bgra[std::size_t(y) * width * 4], width,
                matrix);
        benchmark::DoNotOptimize(bgra.data());
        benchmark::ClobberMemory();
    }
}

void gstreamerConverter(benchmark::State& state) {
    gst_init(nullptr, nullptr);
    GstVideoInfo in, out;
    gst_video_info_set_format(&in, GST_VIDEO_FORMAT_YUY2, width, height);
    gst_video_info_set_format(&out, GST_VIDEO_FORMAT_BGRA, width, height);
    // Sized from GStreamer's own video info, so the frames mapped below fit their buffers.
    std::vector<std::uint8_t> yuy2(GST_VIDEO_INFO_SIZE(&in)), bgra(GST_VIDEO_INFO_SIZE(&out));
    for (std::size_t i = 0; i < yuy2.size(); ++i)
        yuy2[i] = std::uint8_t(i * 7 + i / 2560);
    // The buffers wrap the vectors' memory with no free function, so the vectors keep ownership
    // and must outlive the buffers unreffed at the end.
    GstBuffer* inBuffer = gst_buffer_new_wrapped_full(GstMemoryFlags(0), yuy2.data(), yuy2.size(),
                                                      0, yuy2.size(), nullptr, nullptr);
    GstBuffer* outBuffer = gst_buffer_new_wrapped_full(GstMemoryFlags(0), bgra.data(), bgra.size(),
                                                       0, bgra.size(), nullptr, nullptr);
    GstVideoFrame source, target;
    gst_video_frame_map(&source, &in, inBuffer, GST_MAP_READ);
    gst_video_frame_map(&target, &out, outBuffer, GST_MAP_WRITE);
    // Dithering and chroma filtering are off and one thread is used, so the converter does the
    // same single-threaded work as the row loop.
    GstVideoConverter* converter = gst_video_converter_new(
        &in, &out,
        gst_structure_new(
            "config", GST_VIDEO_CONVERTER_OPT_DITHER_METHOD, GST_TYPE_VIDEO_DITHER_METHOD,
            GST_VIDEO_DITHER_NONE, GST_VIDEO_CONVERTER_OPT_CHROMA_MODE, GST_TYPE_VIDEO_CHROMA_MODE,
            GST_VIDEO_CHROMA_MODE_NONE, GST_VIDEO_CONVERTER_OPT_THREADS, G_TYPE_UINT, 1, nullptr));
    for (auto _ : state) {
        gst_video_converter_frame(converter, &source, &target);
        benchmark::DoNotOptimize(bgra.data());
        benchmark::ClobberMemory();
    }
    // Released in reverse order of creation: converter, frame mappings, then buffers.
    gst_video_converter_free(converter);
    gst_video_frame_unmap(&target);
    gst_video_frame_unmap(&source);
    gst_buffer_unref(outBuffer);
    gst_buffer_unref(inBuffer);
}

// Five repetitions with aggregates only give the median that MedianReporter records under this
// name. main looks it up by that name.
BENCHMARK(gstreamerConverter)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(convertPicture)
    ->ArgName("variant")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    bench::MedianReporter reporter;
    // Unknown command-line arguments end the program with status 1 and no ratios.
    if (!bench::runBenchmarks(argc, argv, reporter))
        return 1;
    const auto& m = reporter.medians;
    // The keys follow the reporter's "function/args" form, with ArgName giving "variant:N".
    const auto portable = m.find("convertPicture/variant:0"),
               avx2 = m.find("convertPicture/variant:1"), gstreamer = m.find("gstreamerConverter");
    // The AVX2 median is compared when one was recorded; otherwise the portable one stands in.
    const auto best = avx2 != m.end() ? avx2 : portable;
    // Both are times, so a ratio below 1 means the row conversion beat GStreamer. For example, 200
    // µs against 400 µs prints 0.50.
    if (gstreamer != m.end() && best != m.end())
        std::printf("\nfastest variant / GStreamer's converter: %.2f\n",
                    best->second / gstreamer->second);
    // Printed only when both variants produced a median.
    if (portable != m.end() && avx2 != m.end())
        std::printf("AVX2 / portable: %.2f\n", avx2->second / portable->second);
    return 0;
}
