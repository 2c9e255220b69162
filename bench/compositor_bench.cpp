// Draws one full-screen overlay frame (1920x1080, from a 1280x720 camera frame, at the default
// 12 % opacity), whole and as an update of the previous one, and, in the same run, copies a
// buffer of the same size: the copy is the floor any renderer pays just to write its output.
// Ends with the ratios of their medians.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/median_reporter.h"
#include "overlay/overlay_window.h"
#include "overlay/tavel_view.h"
#include "platform/compositor/compositor.h"
#include "platform/compositor/row_kernels.h"
#include "platform/headless/control.h"

namespace headless = platform::headless;

namespace {

constexpr int screenWidth = 1920, screenHeight = 1080;
constexpr std::size_t screenBytes = std::size_t(screenWidth) * screenHeight * 4;

// The overlay as the controller shows it: the view in its window, the camera running.
struct Overlay {
    Overlay() {
        headless::reset();
        headless::setAuthorizationStatus(platform::authorizationStatusAuthorized);
        headless::setCameraFrame(headless::asymmetricTestFrame(1280, 720));
        std::string error;
        auto session = platform::makeCaptureSession();
        session->addInput(platform::makeCaptureDeviceInput(
            platform::defaultDeviceWithMediaType(platform::MediaType::video), &error));
        session->startRunning();
        headless::runUntilIdle();
        view = std::make_shared<TavelView>(session);
        window = makeOverlayWindow({0, 0, screenWidth, screenHeight}, view);
        view->previewLayer()->setOpacity(0.12f);
    }
    ~Overlay() {
        window.reset();
        view.reset();
        headless::reset();
    }

    std::shared_ptr<TavelView> view;
    std::shared_ptr<platform::Window> window;
};

void renderOverlay(benchmark::State& state) {
    Overlay overlay;
    std::vector<std::uint8_t> pixels(screenBytes);
    const platform::Canvas canvas{pixels.data(), screenWidth, screenHeight, screenWidth * 4};
    platform::Compositor compositor;
    compositor.renderWindow(*overlay.window, canvas);
    for (auto _ : state) {
        compositor.renderWindow(*overlay.window, canvas);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}

// What a camera frame costs the program, which keeps its canvas: only the vignette's rows change.
void updateOverlay(benchmark::State& state) {
    Overlay overlay;
    std::vector<std::uint8_t> pixels(screenBytes);
    const platform::Canvas canvas{pixels.data(), screenWidth, screenHeight, screenWidth * 4};
    platform::Compositor compositor;
    auto begin = [&](const std::vector<platform::PixelRect>&) { return canvas; };
    compositor.updateWindow(*overlay.window, screenWidth, screenHeight, begin);
    for (auto _ : state) {
        compositor.updateWindow(*overlay.window, screenWidth, screenHeight, begin);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}

// What a slider drag costs: a frame at each new opacity.
void renderAfterOpacityChange(benchmark::State& state) {
    Overlay overlay;
    std::vector<std::uint8_t> pixels(screenBytes);
    const platform::Canvas canvas{pixels.data(), screenWidth, screenHeight, screenWidth * 4};
    platform::Compositor compositor;
    compositor.renderWindow(*overlay.window, canvas);
    bool odd = false;
    for (auto _ : state) {
        overlay.view->previewLayer()->setOpacity((odd = !odd) ? 0.13f : 0.12f);
        compositor.renderWindow(*overlay.window, canvas);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}

// What the first picture and a new screen size cost: the frame builds the vignette's coverage.
void firstFrame(benchmark::State& state) {
    Overlay overlay;
    std::vector<std::uint8_t> pixels(screenBytes);
    const platform::Canvas canvas{pixels.data(), screenWidth, screenHeight, screenWidth * 4};
    for (auto _ : state) {
        platform::Compositor compositor;
        compositor.renderWindow(*overlay.window, canvas);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
}

// The camera path's row kernels alone, each variant this processor runs, on the rows of one
// overlay frame: 1088 frame pixels blended and 1632 canvas pixels resampled (mirrored, 1.5 times
// enlarged) for each of 918 canvas rows.
const platform::compositing::RowKernels* kernelVariant(int index) {
    return index == 0 ? &platform::compositing::portableRowKernels()
                      : platform::compositing::avx2RowKernels();
}

void rowKernels(benchmark::State& state) {
    const auto* kernels = kernelVariant(int(state.range(0)));
    if (!kernels) {
        state.SkipWithError("not on this processor");
        return;
    }
    constexpr int frameWidth = 1280, blendedWidth = 1088, spanWidth = 1632, rows = 918;
    std::vector<std::uint8_t> row0(frameWidth * 4, 90), row1(frameWidth * 4, 200);
    std::vector<std::uint8_t> blended((frameWidth + 16) * 4), out(screenWidth * 4);
    std::vector<std::uint8_t> factors(screenWidth, 31);
    platform::compositing::ColumnTaps taps;
    taps.resize(screenWidth);
    for (int x = 0; x < screenWidth; ++x) {
        const double p = std::clamp(frameWidth - (x + 0.5) / 1.5 - 0.5, 0.0, frameWidth - 1.0);
        taps.set(x, int(p), unsigned((p - int(p)) * 64) % 64);
    }
    const int x0 = (screenWidth - spanWidth) / 2;
    for (auto _ : state) {
        for (int y = 0; y < rows; ++y) {
            kernels->blendRows(row0.data(), row1.data(), unsigned(y % 64), blended.data(), 96,
                               96 + blendedWidth);
            kernels->resampleSpan(blended.data(), taps, factors.data(),
                                  platform::compositing::opacityWeight(0.12), out.data(), x0,
                                  x0 + spanWidth);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}

void copyOutput(benchmark::State& state) {
    std::vector<std::uint8_t> from(screenBytes, 1), to(screenBytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), screenBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(renderOverlay)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(updateOverlay)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(renderAfterOpacityChange)->Unit(benchmark::kMicrosecond);
BENCHMARK(firstFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(rowKernels)
    ->ArgName("variant")
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(copyOutput)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    bench::MedianReporter reporter;
    if (!bench::runBenchmarks(argc, argv, reporter))
        return 1;
    const auto render = reporter.medians.find("renderOverlay");
    const auto update = reporter.medians.find("updateOverlay");
    const auto copy = reporter.medians.find("copyOutput");
    if (render != reporter.medians.end() && copy != reporter.medians.end() && copy->second > 0) {
        std::printf("\nrender / copy of the output: %.2f (goal: at most 5)\n",
                    render->second / copy->second);
    }
    if (update != reporter.medians.end() && render != reporter.medians.end() &&
        render->second > 0) {
        std::printf("update / render of the overlay: %.2f\n", update->second / render->second);
    }
    const auto portable = reporter.medians.find("rowKernels/variant:0");
    const auto avx2 = reporter.medians.find("rowKernels/variant:1");
    if (portable != reporter.medians.end() && avx2 != reporter.medians.end())
        std::printf("AVX2 / portable row kernels: %.2f\n", avx2->second / portable->second);
    return 0;
}
