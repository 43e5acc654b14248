// Cost of one graph update: the editor recomputes and repaints on every slider step.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "settings/NightSetbackGraphicDyn.h"

namespace {

// Time A moves as it does under a dragged slider, so each step draws a different profile.
int8_t SliderStep(int64_t i) {
    return int8_t(i % 103);
}

void BM_ComputeAndPaintTimerProfile(benchmark::State& state) {
    TNSBGDyn graph(100, 370, 500, 500);
    QImage image(graph.Width(), graph.Height(), QImage::Format_RGB32);
    int64_t i = 0;
    for (auto _ : state) {
        const auto answer = graph.PaintProfile(SliderStep(i++), 60, 30, 30, 254, 127, 63, 65,
                                               QStringLiteral("English"));
        QPainter painter(&image);
        PaintProfileScene(painter, graph.scene());
        painter.end();
        benchmark::DoNotOptimize(answer);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ComputeAndPaintTimerProfile)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// The two halves on their own, to see where the time goes.
void BM_ComputeTimerProfile(benchmark::State& state) {
    TNSBGDyn graph(100, 370, 500, 500);
    int64_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(graph.PaintProfile(SliderStep(i++), 60, 30, 30, 254, 127, 63, 65,
                                                    QStringLiteral("English")));
    }
}
BENCHMARK(BM_ComputeTimerProfile)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

void BM_PaintTimerProfile(benchmark::State& state) {
    TNSBGDyn graph(100, 370, 500, 500);
    graph.PaintProfile(42, 60, 30, 30, 254, 127, 63, 65, QStringLiteral("English"));
    QImage image(graph.Width(), graph.Height(), QImage::Format_RGB32);
    for (auto _ : state) {
        QPainter painter(&image);
        PaintProfileScene(painter, graph.scene());
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_PaintTimerProfile)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
    // Text needs a platform with fonts even without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
