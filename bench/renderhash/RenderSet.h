#pragma once

// What the bit-identity harness renders: every render has a name, its output
// channels and a trace of what the renderer published after each block (meters,
// latency). Renderers hand each finished render to a sink and keep nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace renderhash
{

struct Render
{
    std::string name;                        // "group/setting/signal/channels/rate", '/'-separated
    std::vector<std::vector<float>> audio;   // one vector per output channel
    std::vector<float> trace;                // published values, block by block
};

using Sink = std::function<void (const Render&)>;

// Which renders to run: those whose name contains `filter` (empty: all).
struct Selection
{
    std::string filter;
    bool wants (const std::string& name) const { return filter.empty() || name.find (filter) != std::string::npos; }
};

constexpr double rates[] = { 44100.0, 48000.0, 96000.0 };
constexpr int channelCounts[] = { 1, 2 };
const std::vector<std::string>& signalNames();

// Length of every render, seconds.
constexpr double renderSeconds = 0.6;

// Test signal `kind` for `channel` (the second channel differs, so stereo
// paths see two different signals). "hot" holds NaN, infinities and samples
// far beyond full scale.
std::vector<float> makeSignal (const std::string& kind, double rate, int length, int channel);

// Host block sizes, used in turn: large, odd and single-sample blocks.
int blockSize (int blockIndex);
constexpr int largestBlock = 512;

std::string renderName (const std::string& group, const std::string& setting, const std::string& signal,
                        int channels, double rate);

void renderUnits (const Selection&, const Sink&);
void renderChain (const Selection&, const Sink&);

} // namespace renderhash
