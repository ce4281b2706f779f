// The impedance check on synthetic test signals: segments with known phasors give
// hand-computed impedances; decimation, calculation types, out-of-range values,
// triggered checks, and signals that must give nothing.
#include "encoder_server/engine/ZRTImpCheck.h"
#include "encoder_server/core/ZRTLiveCtrl.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kAmplitude = 300;   // of the reference segments
constexpr long kEnd = 320;           // start of the second reference segment

// A measurement segment: its amplitude relative to the reference and its phase
// lag, as the analysis sees it (the 1.04 already applied).
struct Segment {
    double ratio;
    double theta;
};

// The test signal at 256 values per second: `lead` flat values, then a start marker
// (three values 1000 below), the reference segment, four measurement segments at
// their nominal starts, the reference again with the end marker (two values 2000
// below) in its settling part, and a flat tail. Position 0 of the signal is the
// last flat value before the marker, where the block begins once it is found.
// `reference` is the reference segments' amplitude, `baseline` the flat level.
std::vector<double> TestSignal(const std::array<Segment, 4>& segments, long lead, double reference = kAmplitude,
                               double baseline = 2000) {
    const double c[4] = {299986, 599972, 899958, 1199940};
    std::vector<double> v(static_cast<std::size_t>(kEnd + 48 + 600), baseline);
    for (long n = 8; n < 48; ++n)
        v[n] = baseline - reference * std::cos(kPi * n / 4);
    for (int k = 0; k < 4; ++k) {
        const double start = kEnd * c[k] / 1626894.0;
        const long first = static_cast<long>(start);
        for (long n = first; n < first + 48; ++n)
            v[n] = baseline + segments[k].ratio * kAmplitude *
                                   std::cos(kPi * (n - start) / 4 - segments[k].theta / 1.04);
    }
    for (long n = kEnd; n < kEnd + 48; ++n)
        v[n] = baseline - reference * std::cos(kPi * (n - kEnd) / 4);
    for (long n : {1, 2, 3})
        v[n] = baseline - 1000;
    for (long n : {kEnd + 2, kEnd + 3})
        v[n] = baseline - 2000;
    v.insert(v.begin(), static_cast<std::size_t>(lead), baseline);
    return v;
}

// Feeds the values, each as `perValue` raw samples around it whose mean is the
// value (the spread turns with every value, so that no single sample stands for
// it); the number of result sets produced.
int Feed(CZRTImpCheck& check, const std::vector<double>& values, int perValue = 1) {
    static const double spread[8] = {3000, -3000, 1000, -1000, 500, -500, 7, -7};
    int results = 0;
    std::size_t turn = 0;
    for (double v : values) {
        for (int i = 0; i < perValue; ++i) {
            const double offset = perValue == 8 ? spread[(turn * 3 + static_cast<std::size_t>(i)) % 8] : 0;
            results += check.AddImpSample(static_cast<float>(v + offset)) ? 1 : 0;
        }
        ++turn;
    }
    return results;
}

std::array<float, 6> Results(const CZRTImpCheck& check) {
    std::array<float, 6> out{};
    for (LONG i = 0; i < 6; ++i)
        out[static_cast<std::size_t>(i)] = check.GetResult(i);
    return out;
}

TEST(ServerImpedance, KnownPhasorsGiveHandComputedImpedances) {
    // Expected: electrode +, -, ref, pair (+, ref), (-, ref), (+, -), from
    // Z = K V / (1 - V), V = ratio e^(-j theta), K = 27.183407; pairs Z1 - Z4,
    // Z2 - Z4, Z3 - Z4; electrodes (C + A - B) / 2, (C + B - A) / 2, (A + B - C) / 2.
    const std::array<Segment, 4> mixed = {{{0.5, 0}, {0.25, 0}, {0.4, 0.5}, {0.1, 0}}};
    const struct {
        const char* what;
        std::array<Segment, 4> segments;
        LONG type;
        float rate;
        std::array<float, 6> expected;
    } cases[] = {
        {"a ratio of 0.5", {{{0.5, 0}, {0, 0}, {0, 0}, {0, 0}}}, ZRTAPI_IMPCHECK_TYPE_RESISTIVE, 256,
         {13.591704f, -13.591704f, 13.591704f, 27.183407f, 0, 0}},
        {"resistive parts", mixed, ZRTAPI_IMPCHECK_TYPE_RESISTIVE, 256,
         {13.220900f, -4.901371f, 10.942128f, 24.163028f, 6.040757f, 8.319529f}},
        {"magnitudes", mixed, ZRTAPI_IMPCHECK_TYPE_TOTAL, 256,
         {16.111002f, -2.011270f, 8.052027f, 24.163028f, 6.040757f, 14.099732f}},
        {"means of 8 at 2048 samples/s", mixed, ZRTAPI_IMPCHECK_TYPE_RESISTIVE, 2048,
         {13.220900f, -4.901371f, 10.942128f, 24.163028f, 6.040757f, 8.319529f}},
        {"a pair above 199.9", {{{0.9, 0}, {0.25, 0}, {0.4, 0.5}, {0.1, 0}}}, ZRTAPI_IMPCHECK_TYPE_RESISTIVE, 256,
         {1000, 1000, 1000, 1000, 6.040757f, 8.319529f}},
    };
    for (const auto& c : cases) {
        CZRTImpCheck check;
        check.SetRate(c.rate);
        check.SetCalculationType(c.type);
        check.SetSensorState(ZRTAPI_SENS_ST_IC_IN_PROGRESS);
        EXPECT_EQ(Feed(check, TestSignal(c.segments, 100), static_cast<int>(c.rate / 256)), 1) << c.what;
        const std::array<float, 6> results = Results(check);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_NEAR(results[i], c.expected[i], 1e-3) << c.what << ", result " << i;
        EXPECT_LT(check.GetResultAge(), 5.0);
    }
}

TEST(ServerImpedance, ContinuousChecksMeasureEverySignalAndTriggeredOnesOnce) {
    const std::array<Segment, 4> segments = {{{0.5, 0}, {0, 0}, {0, 0}, {0, 0}}};
    std::vector<double> twice = TestSignal(segments, 100);
    const std::vector<double> second = TestSignal(segments, 200);
    twice.insert(twice.end(), second.begin(), second.end());

    CZRTImpCheck continuous;
    continuous.SetRate(256);
    continuous.SetSensorState(ZRTAPI_SENS_ST_IC_IN_PROGRESS);
    EXPECT_EQ(Feed(continuous, twice), 2);
    continuous.SetSensorState(ZRTAPI_SENS_ST_NORMAL);
    EXPECT_FALSE(continuous.IsInProgress());
    EXPECT_EQ(Feed(continuous, twice), 0);

    // A trigger, then the sensor reports the check in progress: the triggered
    // measurement goes on, once.
    CZRTImpCheck triggered;
    triggered.SetRate(256);
    triggered.SetSensorState(ZRTAPI_SENS_ST_IC_TRIGGER);
    triggered.SetSensorState(ZRTAPI_SENS_ST_IC_IN_PROGRESS);
    EXPECT_EQ(Feed(triggered, TestSignal(segments, 50)), 1);
    EXPECT_NEAR(triggered.GetResult(ZRTAPI_IMPCHECK_PAIRS_PLUS_REF), 27.183407f, 1e-3);
    EXPECT_EQ(Feed(triggered, twice), 0);
}

TEST(ServerImpedance, SignalsWithoutATestSignalGiveNothing) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> noise(-1000, 1000);
    std::vector<double> noisy(6000);
    for (double& v : noisy)
        v = 2000 + noise(random);
    const std::vector<double> flat(6000, 2000);
    const std::vector<double> signal = TestSignal({{{0.5, 0}, {0, 0}, {0, 0}, {0, 0}}}, 100);
    // Markers and segments, but references flat at 0: a zero phasor to compare with.
    const std::vector<double> noReference = TestSignal({{{0.5, 0}, {0, 0}, {0, 0}, {0, 0}}}, 100, 0, 0);

    const struct { const char* what; float rate; const std::vector<double>& values; int perValue; } cases[] = {
        {"flat", 256, flat, 1},
        {"noisy", 256, noisy, 1},
        {"32 samples/s", 32, signal, 1},
        {"flat reference segments", 256, noReference, 1},
        {"not in progress", 256, signal, 1},
    };
    for (const auto& c : cases) {
        CZRTImpCheck check;
        check.SetRate(c.rate);
        if (std::string(c.what) != "not in progress")
            check.StartCheck();
        EXPECT_EQ(Feed(check, c.values, c.perValue), 0) << c.what;
        EXPECT_EQ(check.GetResult(ZRTAPI_IMPCHECK_PAIRS_PLUS_REF), 0) << c.what;
    }
}

TEST(ServerImpedance, ResultIndexesAndCalculationTypes) {
    CZRTImpCheck check;
    EXPECT_EQ(check.GetResult(6), -1.0f);
    EXPECT_EQ(check.GetResult(-1), -1.0f);
    EXPECT_EQ(check.GetResult(0), 0.0f);
    check.SetCalculationType(ZRTAPI_IMPCHECK_TYPE_TOTAL);
    check.SetCalculationType(2);   // ignored
    EXPECT_EQ(check.GetCalculationType(), ZRTAPI_IMPCHECK_TYPE_TOTAL);

    check.StartCheck();
    EXPECT_TRUE(check.IsInProgress());
    check.StopCheck();
    const double frozen = check.GetProgressTime();
    EXPECT_EQ(check.GetProgressTime(), frozen);
}

}  // namespace
