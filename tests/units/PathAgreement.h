#pragma once

// Settled and gliding blocks agree bit for bit. A unit computes every block with
// one written form and takes shortcuts only in blocks whose settings hold still
// (see ZelDSP/BlockPaths.h); here the same random host session is rendered as
// the unit runs it and again with every shortcut taken away, and the two must
// match in every output sample and every published value.
//
// A session is drawn from a seed: a rate, one or two channels (sometimes the
// same signal on both; more, one perhaps absent, for units that take them),
// blocks of changing sizes from 1 to 4096, and a signal in stretches (loud, quiet, decaying to tiny values, silence, NaN, infinities and
// samples far beyond full scale). Between blocks the settings change now and
// then (anew, or one value moved, so that long settled stretches and glides
// both occur), and the unit is reset once in a while.
//
// Each unit's test supplies a PathCase: how to draw and move its settings and
// what it publishes. A unit with a sidechain key also says how a block runs with
// its key; its sessions then carry a key signal of their own, passed to some
// blocks and not to others.

#include "ZelDSP/BlockPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace zeltest
{

using Random = std::mt19937;

// A uniform draw in [lo, hi].
inline float draw (Random& random, float lo, float hi) { return std::uniform_real_distribution<float> (lo, hi) (random); }
inline int drawInt (Random& random, int lo, int hi) { return std::uniform_int_distribution<int> (lo, hi) (random); }
inline bool chance (Random& random, double p) { return std::bernoulli_distribution (p) (random); }
// A uniform draw in one of `ranges` ({lo, hi} each), the range itself drawn with equal chances.
inline float drawInOneOf (Random& random, std::initializer_list<std::pair<float, float>> ranges)
{
    const auto& range = *(ranges.begin() + drawInt (random, 0, static_cast<int> (ranges.size()) - 1));
    return draw (random, range.first, range.second);
}

namespace paths
{
// A unit's process (channels, count, samples), where it has one (a unit whose
// process takes a sidechain key has not).
template <typename Unit, typename = void>
struct PlainProcess
{
    static std::function<void (Unit&, float* const*, int, int)> make() { return {}; }
};

template <typename Unit>
struct PlainProcess<Unit, std::void_t<decltype (std::declval<Unit&>().process (std::declval<float* const*>(), 0, 0))>>
{
    static std::function<void (Unit&, float* const*, int, int)> make()
    {
        return [] (Unit& u, float* const* c, int n, int s) { u.process (c, n, s); };
    }
};
} // namespace paths

template <typename Unit, typename Parameters>
struct PathCase
{
    // Fresh random settings.
    std::function<Parameters (Random&)> fresh;
    // `current` with one or two values moved (what automation does).
    std::function<void (Random&, Parameters& current)> move;
    // Appends what the unit publishes after a block (nothing, for a unit that publishes nothing).
    std::function<void (const Unit&, std::vector<float>& trace)> publish = [] (const Unit&, std::vector<float>&) {};
    // Runs one block (most units: process (channels, count, samples)).
    std::function<void (Unit&, float* const*, int, int)> process = paths::PlainProcess<Unit>::make();
    // Units with a sidechain key instead: runs one block with `keyCount` key
    // channels (null and 0 when the block has no key), and the most key
    // channels a session draws (1 or 2).
    std::function<void (Unit&, float* const*, int, int, const float* const*, int)> processKeyed;
    int keyChannels = 0;
    std::vector<double> rates { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };
    double seconds = 1.2;
    // Units that take more channels: sessions then also come with 3 to this many,
    // built from the first two (some identical to one of them), one of them
    // sometimes absent (a null pointer).
    int maxChannels = 2;
};

namespace paths
{
struct Event
{
    enum Kind
    {
        none,
        fresh,
        move,
        reset
    } kind = none;
};

struct Session
{
    double rate = 48000.0;
    int channels = 2;
    int absent = -1;  // a channel passed as a null pointer, or -1
    std::vector<std::vector<float>> input;
    std::vector<int> blocks;
    std::vector<Event> events;  // before each block
    std::uint32_t seed = 0;
    // Sessions of a unit with a key: the key's channels, whether each block
    // gets it, and whether the last key channel's pointer is passed as null.
    std::vector<std::vector<float>> key;
    std::vector<bool> keyed;
    bool lastKeyMissing = false;
};

struct Rendered
{
    std::vector<std::vector<float>> output;
    std::vector<float> trace;
};

inline void appendStretch (Random& random, std::vector<float>& a, std::vector<float>& b, bool sameOnBoth, double rate)
{
    const int length = drawInt (random, 200, static_cast<int> (0.3 * rate));
    const int kind = drawInt (random, 0, 6);
    const float level = kind == 0 ? draw (random, 0.3f, 4.0f)        // loud
                      : kind == 1 ? draw (random, 1.0e-4f, 1.0e-2f)  // quiet
                      : kind == 2 ? 1.0e-19f                         // at the flush threshold
                      : kind == 3 ? 0.0f                             // silence
                                  : draw (random, 0.05f, 1.0f);
    const float hz = draw (random, 60.0f, 9000.0f), hz2 = draw (random, 60.0f, 9000.0f);
    std::normal_distribution<float> noise (0.0f, 1.0f);
    const float noiseShare = draw (random, 0.0f, 0.6f);
    for (int n = 0; n < length; ++n)
    {
        const double t = static_cast<double> (a.size()) / rate;
        float x = level * (static_cast<float> (std::sin (6.283185307179586 * hz * t)) + noiseShare * noise (random));
        float y = sameOnBoth ? x : level * (static_cast<float> (std::sin (6.283185307179586 * hz2 * t + 1.0)) + noiseShare * noise (random));
        if (kind == 4 && n % 97 == 13)
        {
            constexpr float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(), 1.0e30f, -1.0e30f, 100.0f };
            x = bad[(n / 97) % 6];
            if (! sameOnBoth && n % 2 == 0)
                y = bad[(n / 97 + 3) % 6];
            else if (sameOnBoth)
                y = x;
        }
        if (kind == 5)  // a step held, then released: filters and envelopes decay
        {
            x = n < length / 3 ? level : 0.0f;
            y = sameOnBoth ? x : (n < length / 2 ? -level : 0.0f);
        }
        a.push_back (x);
        b.push_back (y);
    }
}

// `total` samples of two channels in stretches.
inline std::vector<std::vector<float>> drawSignal (Random& random, std::size_t total, double rate)
{
    std::vector<float> a, b;
    while (a.size() < total)
        appendStretch (random, a, b, chance (random, 0.3), rate);
    a.resize (total);
    b.resize (total);
    return { a, b };
}

template <typename Unit, typename Parameters>
Session drawSession (const PathCase<Unit, Parameters>& pathCase, std::uint32_t seed)
{
    Random random (seed);
    Session s;
    s.seed = seed;
    s.rate = pathCase.rates[static_cast<std::size_t> (drawInt (random, 0, static_cast<int> (pathCase.rates.size()) - 1))];
    s.channels = chance (random, 0.35) ? 1 : 2;
    const auto total = static_cast<std::size_t> (pathCase.seconds * s.rate);
    const auto signal = drawSignal (random, total, s.rate);
    s.input = { signal[0] };
    if (s.channels == 2)
        s.input.push_back (signal[1]);
    if (pathCase.maxChannels > 2 && chance (random, 0.4))
    {
        const auto& a = signal[0];
        const auto& b = signal[1];
        s.channels = drawInt (random, 3, pathCase.maxChannels);
        s.input = { a, b };
        for (int c = 2; c < s.channels; ++c)
        {
            const float share = chance (random, 0.5) ? 0.0f : draw (random, 0.1f, 0.9f);
            std::vector<float> mixed (a.size());
            for (std::size_t n = 0; n < a.size(); ++n)
                mixed[n] = (1.0f - share) * (c % 2 == 0 ? a[n] : b[n]) + share * (c % 2 == 0 ? b[n] : a[n]);
            s.input.push_back (mixed);
        }
        if (chance (random, 0.5))
            s.absent = drawInt (random, 0, s.channels - 1);
    }

    constexpr int sizes[] = { 1, 2, 7, 32, 64, 100, 256, 333, 512, 1024, 4096 };
    int size = sizes[drawInt (random, 0, 10)];
    for (std::size_t done = 0; done < total;)
    {
        if (chance (random, 0.05))
            size = sizes[drawInt (random, 0, 10)];
        const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (size), total - done));
        s.blocks.push_back (n);
        Event e;
        const double r = std::uniform_real_distribution<double> (0.0, 1.0) (random);
        // Changes come per stretch of time, not per block, whatever the block size.
        const double perBlock = static_cast<double> (n) / s.rate;
        if (s.blocks.size() == 1 || r < 0.4 * perBlock)
            e.kind = Event::fresh;
        else if (r < 2.4 * perBlock)
            e.kind = Event::move;
        else if (r < 2.5 * perBlock)
            e.kind = Event::reset;
        s.events.push_back (e);
        done += static_cast<std::size_t> (n);
    }

    if (pathCase.keyChannels > 0)
    {
        // Drawn from a stream of its own, so that the rest of the session is
        // what it is for a unit without a key.
        Random keyRandom (seed ^ 0x6b43a9b5u);
        const auto key = drawSignal (keyRandom, total, s.rate);
        s.key = { key[0] };
        if (pathCase.keyChannels > 1 && chance (keyRandom, 0.5))
        {
            s.key.push_back (key[1]);
            s.lastKeyMissing = chance (keyRandom, 0.2);
        }
        bool on = chance (keyRandom, 0.6);
        for (const int n : s.blocks)
        {
            if (chance (keyRandom, 0.5 * static_cast<double> (n) / s.rate))  // switched about every two seconds
                on = ! on;
            s.keyed.push_back (on);
        }
    }
    return s;
}

template <typename Unit, typename Parameters>
Rendered render (const PathCase<Unit, Parameters>& pathCase, const Session& s, bool forceGliding)
{
    zel::dsp::BlockPaths::forceGliding = forceGliding;
    Random random (s.seed ^ 0x9e3779b9u);  // the same settings both times
    Rendered out;
    out.output = s.input;
    auto unit = std::make_unique<Unit>();
    int largest = 1;
    for (const int n : s.blocks)
        largest = std::max (largest, n);
    unit->prepare (s.rate, largest);
    Parameters settings {};
    std::size_t position = 0;
    for (std::size_t i = 0; i < s.blocks.size(); ++i)
    {
        switch (s.events[i].kind)
        {
            case Event::fresh: settings = pathCase.fresh (random); unit->setParameters (settings); break;
            case Event::move: pathCase.move (random, settings); unit->setParameters (settings); break;
            case Event::reset: unit->reset(); break;
            case Event::none: break;
        }
        std::vector<float*> channels (static_cast<std::size_t> (s.channels));
        for (int c = 0; c < s.channels; ++c)
            if (c != s.absent)
                channels[static_cast<std::size_t> (c)] = out.output[static_cast<std::size_t> (c)].data() + position;
        if (pathCase.processKeyed)
        {
            const float* key[2] {};
            const int keyCount = ! s.keyed.empty() && s.keyed[i] ? static_cast<int> (s.key.size()) : 0;
            for (int c = 0; c < keyCount; ++c)
                key[c] = s.key[static_cast<std::size_t> (c)].data() + position;
            if (keyCount > 1 && s.lastKeyMissing)
                key[keyCount - 1] = nullptr;
            pathCase.processKeyed (*unit, channels.data(), s.channels, s.blocks[i], keyCount > 0 ? key : nullptr, keyCount);
        }
        else
            pathCase.process (*unit, channels.data(), s.channels, s.blocks[i]);
        pathCase.publish (*unit, out.trace);
        position += static_cast<std::size_t> (s.blocks[i]);
    }
    zel::dsp::BlockPaths::forceGliding = false;
    return out;
}

inline std::uint32_t bitsOf (float x)
{
    std::uint32_t u;
    std::memcpy (&u, &x, sizeof (u));
    return u;
}

// "" when `a` and `b` are bit for bit the same, else where they first differ.
inline std::string firstDifference (const Rendered& a, const Rendered& b, const Session& s)
{
    std::ostringstream where;
    where.precision (9);
    where << "session " << s.seed << " (" << s.rate << " Hz, " << s.channels << " channel(s)";
    if (s.absent >= 0)
        where << ", channel " << s.absent << " absent";
    where << "): ";
    for (std::size_t c = 0; c < a.output.size(); ++c)
        for (std::size_t n = 0; n < a.output[c].size(); ++n)
            if (bitsOf (a.output[c][n]) != bitsOf (b.output[c][n]))
            {
                where << "channel " << c << " sample " << n << ": " << a.output[c][n] << " settled, "
                      << b.output[c][n] << " gliding";
                return where.str();
            }
    if (a.trace.size() != b.trace.size())
        return where.str() + "published traces differ in length";
    for (std::size_t i = 0; i < a.trace.size(); ++i)
        if (bitsOf (a.trace[i]) != bitsOf (b.trace[i]))
        {
            where << "published value " << i << ": " << a.trace[i] << " settled, " << b.trace[i] << " gliding";
            return where.str();
        }
    return "";
}
} // namespace paths

// Renders `sessions` random sessions both ways; every one must match bit for bit.
template <typename Unit, typename Parameters>
void expectPathsAgree (const PathCase<Unit, Parameters>& pathCase, int sessions, std::uint32_t firstSeed = 1)
{
    for (int i = 0; i < sessions; ++i)
    {
        const auto session = paths::drawSession (pathCase, firstSeed + static_cast<std::uint32_t> (i));
        const auto settled = paths::render (pathCase, session, false);
        const auto gliding = paths::render (pathCase, session, true);
        const std::string difference = paths::firstDifference (settled, gliding, session);
        EXPECT_EQ (difference, "");
    }
}

} // namespace zeltest
