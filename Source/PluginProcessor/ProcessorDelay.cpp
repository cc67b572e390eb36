#include "PluginProcessor/PluginProcessor.h"

#include <algorithm>

void ZelVoxProcessor::Delay::prepare (int samples)
{
    length = std::max (0, samples);
    index = 0;
    for (auto& channel : ring)
        channel.assign (static_cast<size_t> (std::max (1, length)), 0.0f);
}

void ZelVoxProcessor::Delay::reset() noexcept
{
    for (auto& channel : ring)
        std::fill (channel.begin(), channel.end(), 0.0f);
    index = 0;
}

void ZelVoxProcessor::Delay::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                                      int channels, int samples) noexcept
{
    channels = std::min (channels, 2);

    if (length == 0)
    {
        for (int channel = 0; channel < channels; ++channel)
            output.copyFrom (channel, 0, input, channel, 0, samples);
        return;
    }

    // Every channel walks the same positions, so each runs on its own copy of
    // the index; the shared index then moves on by the chunk's length. Up to the
    // ring's end (and never more than one lap) the positions are distinct, so such
    // a stretch is copied out of the ring and then refilled from the input.
    int end = index;
    for (int channel = 0; channel < channels; ++channel)
    {
        const float* in = input.getReadPointer (channel);
        float* out = output.getWritePointer (channel);
        float* line = ring[static_cast<size_t> (channel)].data();
        int position = index;

        for (int i = 0; i < samples;)
        {
            const int stretch = std::min (samples - i, length - position);
            std::copy (line + position, line + position + stretch, out + i);
            std::copy (in + i, in + i + stretch, line + position);
            i += stretch;
            position += stretch;
            if (position == length)
                position = 0;
        }
        end = position;
    }
    index = end;
}
