#include "PathAgreement.h"

#include "GateEngine/GateEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The gate's settled shortcuts (key filters run without their flushes, the
// loudest level's dB taken for a linked channel, samples not stepped while the
// gate rests open) give what its plain blocks give, with and without an
// external key, in every detector, link and noise-floor mode.

namespace
{
using zeltest::chance;
using zeltest::draw;
using zeltest::drawInt;
using zeltest::Random;

float lookahead (Random& random)
{
    switch (drawInt (random, 0, 3))
    {
        case 0: return 0.0f;
        case 1: return 20.0f;  // the detector reads the newest level
        default: return draw (random, 0.0f, 20.0f);
    }
}

// Holds of a few samples run out between the crests of a rippling level; long ones bridge them.
float hold (Random& random)
{
    return chance (random, 0.25) ? 0.0f : chance (random, 0.35) ? draw (random, 0.01f, 2.0f) : draw (random, 0.0f, 300.0f);
}

// A low key low-pass makes the detector level wander through the hysteresis line.
float lowpass (Random& random)
{
    return chance (random, 0.3) ? 24000.0f : chance (random, 0.3) ? draw (random, 20.0f, 400.0f) : draw (random, 20.0f, 24000.0f);
}

float link (Random& random)
{
    return chance (random, 0.4) ? 1.0f : chance (random, 0.3) ? 0.0f : draw (random, 0.0f, 1.0f);
}

zel::GateParameters freshGate (Random& random)
{
    zel::GateParameters p;
    p.enabled = ! chance (random, 0.1);
    p.thresholdDb = chance (random, 0.05) ? std::numeric_limits<float>::quiet_NaN() : draw (random, -80.0f, -5.0f);
    p.hysteresisDb = chance (random, 0.3) ? 0.0f : draw (random, 0.0f, 24.0f);
    p.rangeDb = chance (random, 0.1) ? 0.0f : draw (random, 0.0f, 100.0f);
    p.ratio = chance (random, 0.15) ? 1.0f : chance (random, 0.2) ? 100.0f : draw (random, 1.0f, 20.0f);
    p.attackMs = chance (random, 0.2) ? 0.01f : draw (random, 0.01f, 50.0f);
    p.holdMs = hold (random);
    p.releaseMs = draw (random, 1.0f, 1000.0f);
    p.kneeDb = chance (random, 0.3) ? 0.0f : draw (random, 0.0f, 24.0f);
    p.lookaheadMs = lookahead (random);
    p.highpassHz = chance (random, 0.3) ? 0.0f : draw (random, 20.0f, 20000.0f);
    p.lowpassHz = lowpass (random);
    p.detector = drawInt (random, 0, 2);
    p.stereoLink = link (random);
    p.sidechainGainDb = chance (random, 0.5) ? 0.0f : draw (random, -36.0f, 36.0f);
    p.adaptive = chance (random, 0.3);
    p.noiseMarginDb = draw (random, 0.0f, 36.0f);
    p.learn = chance (random, 0.3);
    p.listen = chance (random, 0.15);
    p.mix = chance (random, 0.6) ? 1.0f : draw (random, 0.0f, 1.0f);
    p.outputDb = chance (random, 0.5) ? 0.0f : draw (random, -24.0f, 24.0f);
    return p;
}

void moveGate (Random& random, zel::GateParameters& p)
{
    switch (drawInt (random, 0, 13))
    {
        case 0: p.thresholdDb = draw (random, -80.0f, -5.0f); break;
        case 1: p.enabled = ! p.enabled; break;
        case 2: p.listen = ! p.listen; break;
        case 3: p.mix = draw (random, 0.0f, 1.0f); break;
        case 4: p.outputDb = draw (random, -24.0f, 24.0f); break;
        case 5: p.stereoLink = link (random); break;
        case 6: p.hysteresisDb = draw (random, 0.0f, 24.0f); break;
        case 7: p.rangeDb = draw (random, 0.0f, 100.0f); p.ratio = draw (random, 1.0f, 20.0f); break;
        case 8: p.lookaheadMs = lookahead (random); p.holdMs = hold (random); break;
        case 9: p.highpassHz = draw (random, 0.0f, 2000.0f); p.lowpassHz = lowpass (random); break;
        case 10: p.detector = drawInt (random, 0, 2); break;
        case 11: p.adaptive = ! p.adaptive; p.noiseMarginDb = draw (random, 0.0f, 36.0f); break;
        case 12: p.learn = ! p.learn; break;
        default: p.sidechainGainDb = draw (random, -36.0f, 36.0f); p.kneeDb = draw (random, 0.0f, 24.0f); break;
    }
}

zeltest::PathCase<zel::GateEngine, zel::GateParameters> gateCase()
{
    zeltest::PathCase<zel::GateEngine, zel::GateParameters> pathCase;
    pathCase.fresh = freshGate;
    pathCase.move = moveGate;
    pathCase.publish = [] (const zel::GateEngine& g, std::vector<float>& trace) {
        trace.insert (trace.end(), { g.inputDb(), g.detectorDb(), g.reductionDb(), g.noiseFloorDb(),
                                     g.effectiveThresholdDb(), g.isOpen() ? 1.0f : 0.0f });
    };
    pathCase.processKeyed = [] (zel::GateEngine& g, float* const* c, int n, int s, const float* const* key, int keys) {
        g.process (c, n, s, key, keys);
    };
    pathCase.keyChannels = 2;
    pathCase.rates = { 8000.0, 44100.0, 48000.0, 96000.0, 384000.0 };
    return pathCase;
}
} // namespace

TEST (GateEnginePaths, SettledAndGlidingBlocksAgree)
{
    zeltest::expectPathsAgree (gateCase(), 40);
}

// A tone's peak level ripples between its crests. With the hysteresis line just
// under the crest, an open gate counts its hold down between crests and re-arms
// it at each, while its gain rests at 0 dB: the stretch the settled blocks skip.
// With holds a little longer than the gaps, forgetting one re-arm closes the gate.
TEST (GateEnginePaths, HoldRunsOutAlikeWhileTheLevelRipplesAboutTheLine)
{
    struct Case { double rate; float hz, holdMs, underCrestDb; int channels; };
    const Case cases[] = {
        { 48000.0, 400.0f, 1.0f, 0.2f, 1 },  { 48000.0, 400.0f, 3.0f, 0.1f, 2 }, { 48000.0, 1000.0f, 1.0f, 0.05f, 1 },
        { 44100.0, 1000.0f, 1.0f, 0.2f, 2 }, { 96000.0, 700.0f, 2.0f, 0.1f, 1 },
    };
    for (const auto& c : cases)
    {
        zel::GateParameters p;
        p.thresholdDb = -20.0f - c.underCrestDb;  // the tone's crest is at -20 dBFS
        p.hysteresisDb = 0.0f;
        p.holdMs = c.holdMs;
        p.lookaheadMs = 0.0f;
        p.highpassHz = 0.0f;
        p.lowpassHz = 24000.0f;
        auto pathCase = gateCase();
        pathCase.fresh = [p] (Random&) { return p; };

        zeltest::paths::Session session;
        session.rate = c.rate;
        session.channels = c.channels;
        const auto total = static_cast<std::size_t> (0.5 * c.rate);
        session.input.assign (static_cast<std::size_t> (c.channels), std::vector<float> (total));
        for (std::size_t n = 0; n < total; ++n)
            for (int ch = 0; ch < c.channels; ++ch)
                session.input[static_cast<std::size_t> (ch)][n] =
                    0.1f * static_cast<float> (std::sin (6.283185307179586 * c.hz * static_cast<double> (n) / c.rate + ch));
        constexpr int sizes[] = { 512, 100, 64, 333, 1 };
        for (std::size_t done = 0, b = 0; done < total; ++b)
        {
            const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (sizes[b % 5]), total - done));
            session.blocks.push_back (n);
            zeltest::paths::Event e;
            e.kind = b == 0 ? zeltest::paths::Event::fresh : zeltest::paths::Event::none;
            session.events.push_back (e);
            done += static_cast<std::size_t> (n);
        }

        const auto settled = zeltest::paths::render (pathCase, session, false);
        const auto gliding = zeltest::paths::render (pathCase, session, true);
        EXPECT_EQ (zeltest::paths::firstDifference (settled, gliding, session), "")
            << c.hz << " Hz, hold " << c.holdMs << " ms, line " << c.underCrestDb << " dB under the crest";
    }
}
