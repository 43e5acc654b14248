// Cost of the whole-year view. A change in the editor recounts the levels of every night and the
// picture's level grid; a change of place computes the year's sunsets and sunrises again. Both
// must stay well under a frame (16 ms) so the view follows a dragged slider.
#include <benchmark/benchmark.h>

#include "settings/YearProfile.h"

namespace {

YearOptions Berlin(int year) {
    YearOptions o;
    o.place =
        YearPlace{QStringLiteral("Berlin"), 52.5, 13.3667, QByteArrayLiteral("Europe/Berlin")};
    o.year = year;
    o.averageNights = 7;
    return o;
}

ProfileModel Timer(int timeA) {
    return ProfileModel::FromSettings({0, 254, 127, 63, timeA, 60, 30, 30, fwTimer},
                                      QStringLiteral("English"));
}

// A slider step in the editor: the levels of 366 nights and the 288 x 366 level grid.
void BM_YearProfileChange(benchmark::State& state) {
    YearProfile year(Berlin(2024), Timer(40));
    int64_t i = 0;
    for (auto _ : state) {
        year.setModel(Timer(int(i++ % 103)));
        benchmark::DoNotOptimize(year.levelGrid(288));
        benchmark::DoNotOptimize(year.year());
    }
}
BENCHMARK(BM_YearProfileChange)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Another place (the year's table of the sun's place already made): every night's sunset and
// sunrise, the ECG's midnights, the levels and the grid.
void BM_YearProfilePlace(benchmark::State& state) {
    YearProfile warm(Berlin(2024), Timer(40));  // the sun's table of 2024
    double latitude = 40;
    for (auto _ : state) {
        YearOptions o = Berlin(2024);
        o.place.latitude = latitude;
        latitude = latitude >= 60 ? 40 : latitude + 0.5;
        YearProfile year(o, Timer(40));
        benchmark::DoNotOptimize(year.levelGrid(288));
    }
}
BENCHMARK(BM_YearProfilePlace)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A year never shown before: the sun's place from libnova's full theory every 4 days first.
void BM_YearProfileNewYear(benchmark::State& state) {
    int year = 1950;
    for (auto _ : state) {
        YearProfile profile(Berlin(year++), Timer(40));
        benchmark::DoNotOptimize(profile.nights().size());
    }
}
BENCHMARK(BM_YearProfileNewYear)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
