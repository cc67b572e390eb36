#include <benchmark/benchmark.h>

#include <juce_dsp/juce_dsp.h>

// The framework's oversampler as the chain builds it (two times, half-band
// equiripple FIR at maximum quality, integer latency): one round trip up and
// down over a stereo 512-sample block at 48 kHz. The chain runs two of these
// with everything on; this is the part of its cost that no unit can save.
static void oversamplerRoundTrip (benchmark::State& state)
{
    constexpr int block = 512;
    juce::dsp::Oversampling<float> oversampler (2, 1, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                                true, true);
    oversampler.initProcessing (block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::Random random (1);
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < block; ++i)
            buffer.setSample (channel, i, 0.5f * (random.nextFloat() - 0.5f));

    for (auto _ : state)
    {
        juce::dsp::AudioBlock<float> audio (buffer);
        auto up = oversampler.processSamplesUp (audio);
        benchmark::DoNotOptimize (up.getChannelPointer (0));
        oversampler.processSamplesDown (audio);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["realTimeFactor"] = benchmark::Counter (static_cast<double> (state.iterations()) * block / 48000.0,
                                                           benchmark::Counter::kIsRate);
}

BENCHMARK (oversamplerRoundTrip)->Unit (benchmark::kMicrosecond)->MinTime (1.0);
