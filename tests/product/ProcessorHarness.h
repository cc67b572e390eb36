#pragma once

// Drives ZelVoxProcessor the way a host does, without an audio device: parameter
// changes through the tree, host blocks of any size, optional bypass, MIDI and a
// play head with a tempo.

#include "ProcessorFixture.h"
#include "kit/TestKit.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace zeltest
{

// A play head that reports a tempo (or no position at all).
struct TempoPlayHead : juce::AudioPlayHead
{
    std::optional<double> bpm;
    bool hasPosition = true;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (! hasPosition)
            return {};
        PositionInfo info;
        if (bpm.has_value())
            info.setBpm (*bpm);
        return info;
    }
};

struct Stereo
{
    Signal left, right;

    Stereo() = default;
    explicit Stereo (Signal both) : left (both), right (std::move (both)) {}
    Stereo (Signal l, Signal r) : left (std::move (l)), right (std::move (r)) {}
    size_t size() const { return left.size(); }
};

// A MIDI event at an absolute sample position of a render.
struct TimedMidi
{
    long position;
    juce::MidiMessage message;
};

class Host
{
public:
    explicit Host (ZelVoxProcessor& p) : processor (p) {}

    void prepare (double rate = 48000.0, int block = 512)
    {
        processor.setRateAndBufferSizeDetails (rate, block);
        processor.prepareToPlay (rate, block);
    }

    // Sets a parameter in its own units, as a control or an automation would.
    void set (const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
    }

    float get (const char* id) { return processor.parameters.getRawParameterValue (id)->load(); }

    // Renders `input` in host blocks of `block` samples. `beforeBlock` runs before
    // each block with the block's start sample (parameter changes, bypass, ...).
    Stereo render (const Stereo& input, int block, const std::vector<TimedMidi>& midi = {},
                   const std::function<void (long)>& beforeBlock = {})
    {
        Stereo output = input;
        const long total = static_cast<long> (input.size());
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midiBuffer;

        for (long start = 0; start < total; start += block)
        {
            if (beforeBlock)
                beforeBlock (start);
            const int length = static_cast<int> (std::min<long> (block, total - start));
            buffer.setSize (2, length, false, false, true);
            for (int i = 0; i < length; ++i)
            {
                buffer.setSample (0, i, input.left[static_cast<size_t> (start + i)]);
                buffer.setSample (1, i, input.right[static_cast<size_t> (start + i)]);
            }
            midiBuffer.clear();
            for (const auto& event : midi)
                if (event.position >= start && event.position < start + length)
                    midiBuffer.addEvent (event.message, static_cast<int> (event.position - start));

            if (bypassed)
                processor.processBlockBypassed (buffer, midiBuffer);
            else
                processor.processBlock (buffer, midiBuffer);

            for (int i = 0; i < length; ++i)
            {
                output.left[static_cast<size_t> (start + i)] = buffer.getSample (0, i);
                output.right[static_cast<size_t> (start + i)] = buffer.getSample (1, i);
            }
        }
        return output;
    }

    ZelVoxProcessor& processor;
    bool bypassed = false;
};

// The latency the processor reports at 48 kHz with its default settings.
constexpr int latencyAt48k = 3106;

inline Signal delayed (const Signal& s, size_t samples)
{
    Signal out (s.size(), 0.0f);
    for (size_t i = samples; i < s.size(); ++i)
        out[i] = s[i - samples];
    return out;
}

inline double maxDifference (const Signal& a, const Signal& b, size_t start = 0, size_t end = 0)
{
    if (end == 0)
        end = std::min (a.size(), b.size());
    double worst = 0.0;
    for (size_t i = start; i < end; ++i)
        worst = std::max (worst, static_cast<double> (std::abs (a[i] - b[i])));
    return worst;
}

// Normalised cross-correlation of `out` against `in` shifted by `lag` over [start, end).
inline double correlationAt (const Signal& in, const Signal& out, long lag, size_t start, size_t end)
{
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t i = start; i < end; ++i)
    {
        const double x = in[i - static_cast<size_t> (lag)];
        const double y = out[i];
        xy += x * y;
        xx += x * x;
        yy += y * y;
    }
    return xx > 0.0 && yy > 0.0 ? xy / std::sqrt (xx * yy) : 0.0;
}

} // namespace zeltest
