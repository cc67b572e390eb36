/*
 * Checks the zeltest measurement helpers on signals whose answers are known in advance, so a
 * failing unit test can be blamed on the unit rather than on the measurement. The helpers checked
 * are tone amplitude, RMS, peak, response, lag, first crossing and pitch.
 */
#include <gtest/gtest.h>

#include "kit/TestKit.h"

#include <algorithm>
#include <cmath>

// The measurements every unit test relies on, checked on signals whose answers are known.
TEST (TestKit, MeasuresKnownSignals)
{
    const double sr = 48000.0;
    const auto tone = zeltest::sine (1000.0, sr, 48000, 0.5);
    EXPECT_NEAR (zeltest::toneAmplitude (tone, 1000.0, sr), 0.5, 1.0e-3);
    EXPECT_NEAR (zeltest::toneAmplitude (tone, 3000.0, sr), 0.0, 1.0e-3);
    // A sine's RMS is its peak over root two, so the 0.5 tone should read 0.5/sqrt(2), about
    // 0.354, in decibels.
    EXPECT_NEAR (zeltest::rmsDb (tone), zeltest::toDb (0.5 / std::sqrt (2.0)), 0.01);
    EXPECT_NEAR (zeltest::peak (tone), 0.5, 1.0e-3);

    // A lone impulse has a flat magnitude response, so any frequency, here 5 kHz, should read the
    // impulse's height of 0.5.
    EXPECT_NEAR (zeltest::responseDb (zeltest::impulse (64, 3, 0.5f), 5000.0, sr), zeltest::toDb (0.5), 1.0e-9);

    auto delayed = zeltest::silence (1000);
    const auto noise = zeltest::whiteNoise (900, 0.5, 7);
    // The copy drops the last 37 noise samples so that the delayed copy, starting at sample 37,
    // still fits the 1000-sample buffer.
    std::copy (noise.begin(), noise.end() - 37, delayed.begin() + 37);
    EXPECT_EQ (zeltest::bestLag (noise, delayed, 100), 37);
    EXPECT_EQ (zeltest::firstAbove (zeltest::impulse (100, 42), 0.5), 42);
}

TEST (TestKit, EstimatesPitchWithinACent)
{
    const double sr = 48000.0;
    for (double hz : { 82.41, 220.0, 261.63, 440.0, 523.25 })
    {
        SCOPED_TRACE (hz);
        const auto tone = zeltest::harmonicTone (hz, sr, 16384);
        const double estimate = zeltest::estimatePitchHz (tone, sr, 2048, 4096);
        EXPECT_NEAR (zeltest::centsBetween (hz, estimate), 0.0, 1.0);
    }
    // Noise has no pitch, and 0.0 is the estimator's answer for none.
    EXPECT_EQ (zeltest::estimatePitchHz (zeltest::whiteNoise (16384, 0.5), sr, 0, 4096), 0.0);
}
