/*
 * Shows the equaliser's combined response, each band's own response and a live input and output
 * spectrum, and edits the band parameters by mouse drag, wheel and keys. A 20 Hz timer started by
 * setActive polls the parameters through readResponse. That call rebuilds the curve paths only
 * when a value, the on switch or the sample rate changed. The same timer pulls analysis frames
 * from the processor, transforms them and eases the shown levels toward them. Static scales are
 * rendered once per size into a double-resolution image; the opaque Plot child repaints only the
 * plot area from that image, then the bars and curves, and the band nodes are drawn over it. Every
 * edit goes through write inside a change gesture and then re-reads the parameters, so the curves
 * follow at once.
 */
#include "ExtendedPages/EQInstrument.h"

#include "PluginEditor/EditorStyle.h"
#include "PluginProcessor/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace zel_style;

namespace
{
    constexpr float decades = 6.9077554f; // ln 1000: the axis spans 20 Hz .. 20 kHz
    constexpr float graphRangeDb = 18.0f;
    constexpr float spectrumFloorDb = -90.0f;
    // Indices into each band's four raw and parameter pointers and its four lastValues slots, in
    // the order of the constructor's suffixes.
    constexpr int frequencyIndex = 0, gainIndex = 1, qIndex = 2, typeIndex = 3;
    constexpr int offType = 6;

    // Grid point i of the curves and the spectrum: 20 Hz .. 20 kHz, log spaced.
    double gridFrequency (int i) noexcept
    {
        // Point 0 is 20 Hz and the last point is 20000 Hz; each step multiplies the frequency by
        // the same ratio.
        return 20.0 * std::pow (1000.0, static_cast<double> (i) / (EQInstrument::pointCount - 1));
    }

    // A host may send a non-finite value: the mirror takes the unit's own default
    // for it, so what is drawn is what the equaliser applies.
    zel::EqBandParameters readBand (const std::array<std::atomic<float>*, 4>& values)
    {
        // A missing pointer and a non-finite value both give the fallback.
        const auto load = [&values] (int j, float fallback)
        {
            const float v = values[static_cast<size_t> (j)] != nullptr ? values[static_cast<size_t> (j)]->load() : fallback;
            return std::isfinite (v) ? v : fallback;
        };
        zel::EqBandParameters band;
        band.frequencyHz = load (frequencyIndex, 1000.0f);
        band.gainDb = load (gainIndex, 0.0f);
        band.q = load (qIndex, 0.7071f);
        // The type is clamped to 0..6 and truncated, as in the equaliser's own reading.
        band.type = static_cast<int> (std::clamp (load (typeIndex, 0.0f), 0.0f, 6.0f));
        return band;
    }

    juce::String frequencyLabel (int hz)
    {
        // Integer division: 2000 gives "2k" and 500 gives "500". Only exact thousands are passed
        // at or above 1000.
        return hz >= 1000 ? juce::String (hz / 1000) + "k" : juce::String (hz);
    }
} // namespace

EQInstrument::EQInstrument (ZelVoxProcessor& p) : processor (p)
{
    setName ("Equalizer response and live spectrum");
    setDescription ("Seven equalizer bands. Drag a node to adjust frequency and gain; scroll for Q. "
                    "Number keys select bands; arrows adjust the selected band.");
    setTooltip ("Drag frequency and gain. Scroll to adjust Q. Shift makes fine adjustments. "
                "Number keys select bands; arrow keys adjust frequency and gain.");
    setWantsKeyboardFocus (true);

    // The mirror's own default is "on"; the graph starts from "off" until it reads.
    settings.enabled = false;

    // Order matches frequencyIndex, gainIndex, qIndex and typeIndex.
    static const char* const suffixes[] = { "freq", "gain", "q", "type" };
    for (size_t b = 0; b < bandCount; ++b)
    {
        const juce::String prefix = "eq.b" + juce::String (static_cast<int> (b) + 1) + ".";
        for (size_t j = 0; j < 4; ++j)
        {
            raw[b][j] = processor.parameters.getRawParameterValue (prefix + suffixes[j]);
            parameter[b][j] = processor.parameters.getParameter (prefix + suffixes[j]);
        }
    }
    enabled = processor.parameters.getRawParameterValue ("eq.enabled");

    inputDb.fill (spectrumFloorDb);
    outputDb.fill (spectrumFloorDb);
    // NaN compares unequal to everything, so the first readResponse always reports a change and
    // builds the curves.
    lastValues.fill (std::numeric_limits<float>::quiet_NaN());

    responsePath.preallocateSpace (1552);
    for (auto& path : bandPaths)
        path.preallocateSpace (1552);

    // Windowing a buffer of ones leaves the window's own coefficients, and their sum is its
    // coherent gain. A windowed sine of amplitude A peaks at about A * sum / 2 in its bin, so 2 /
    // sum brings a full-scale sine back to 1, which is 0 dBFS. The max guards the division.
    std::array<float, fftSize> ones;
    ones.fill (1.0f);
    window.multiplyWithWindowingTable (ones.data(), fftSize);
    float sum = 0.0f;
    for (float w : ones)
        sum += w;
    amplitudeScale = 2.0f / std::max (sum, 1.0f);

    addAndMakeVisible (plotLayer);
}

EQInstrument::Plot::Plot (EQInstrument& graph) : owner (graph)
{
    // Every pixel of the plot is on the grid's opaque background.
    setOpaque (true);
    // Clicks and wheel events pass through to the EQInstrument beneath, which handles all editing.
    setInterceptsMouseClicks (false, false);
    setAccessible (false);
}

void EQInstrument::Plot::paint (juce::Graphics& g)
{
    // Shifting the origin lets paintPlot draw in the owner's coordinates, so the grid, bars and
    // curves line up with what the owner paints.
    g.setOrigin (-getPosition());
    owner.paintPlot (g);
}

EQInstrument::~EQInstrument()
{
    // Stopping the timer first keeps a callback from running during destruction; endDrag closes
    // any gesture an unfinished drag left open.
    stopTimer();
    endDrag();
}

//==============================================================================
void EQInstrument::setActive (bool active)
{
    if (active)
    {
        // A stopped timer means the page was hidden, so the old spectrum is dropped. Calling
        // timerCallback at once shows the current settings before the first 50 ms tick.
        if (! isTimerRunning())
            forgetSpectrum();
        timerCallback();
        startTimerHz (20);
    }
    else
    {
        stopTimer();
        // Hiding the page in the middle of a drag ends the drag's gestures.
        endDrag();
    }
}

// What was analysed before the page was hidden is not live: drop a frame still
// waiting in the mailbox and start the display from the floor. The processor
// restarts its frame staging when the feed resumes.
void EQInstrument::forgetSpectrum()
{
    processor.readEQFrame (inputFrame, outputFrame);
    inputDb.fill (spectrumFloorDb);
    outputDb.fill (spectrumFloorDb);
    // 0.2 is the lowest alpha the fade reaches. Setting lastFrameMs to now restarts the 180 ms
    // wait before fading.
    spectrumAlpha = 0.2f;
    lastFrameMs = juce::Time::getMillisecondCounterHiRes();
    buildSpectrumPaths();
    repaint();
}

void EQInstrument::setSelectedBand (int band)
{
    band = std::clamp (band, 0, bandCount - 1);
    // Selecting the band that is already selected returns here, without calling onBandSelected.
    if (band == selected)
        return;

    // The drag gestures are bound to the previous band's parameters, so they end before the band
    // changes.
    endDrag();
    selected = band;
    // Zeroing strokeScale makes the next paint re-stroke the curves, because the selected band is
    // drawn wider.
    strokeScale = 0.0f;
    repaint();
    if (onBandSelected)
        onBandSelected (selected);
}

void EQInstrument::endDrag()
{
    for (auto& gesture : dragGestures)
        gesture.end();
    dragging = false;
}

void EQInstrument::write (int band, int which, float value)
{
    auto* p = parameter[static_cast<size_t> (band)][static_cast<size_t> (which)];
    // Takes a real value, not a normalised one. A missing parameter or a non-finite value is
    // ignored, and the normalised value is clamped to 0..1 before the host is notified.
    if (p == nullptr || ! std::isfinite (value))
        return;
    p->setValueNotifyingHost (std::clamp (p->convertTo0to1 (value), 0.0f, 1.0f));
}

//==============================================================================
juce::Rectangle<float> EQInstrument::plotBounds() const noexcept
{
    // 28 px margins left and right hold the gain and dBFS scales, 17 px above holds the headings
    // and 24 px below holds the frequency labels. At 600 x 300 the plot is 544 x 259, starting at
    // (28, 17).
    return { 28.0f, 17.0f, static_cast<float> (getWidth()) - 56.0f, static_cast<float> (getHeight()) - 41.0f };
}

float EQInstrument::frequencyX (float hz) const noexcept
{
    const auto plot = plotBounds();
    const float f = std::isfinite (hz) ? std::clamp (hz, 20.0f, 20000.0f) : 1000.0f;
    // Logarithmic mapping: 20 Hz sits at the left edge and 20 kHz at the right. About 632 Hz lands
    // halfway, because ln(632 / 20) is half of ln 1000.
    return plot.getX() + plot.getWidth() * std::log (f / 20.0f) / decades;
}

float EQInstrument::xFrequency (float x) const noexcept
{
    const auto plot = plotBounds();
    // A zero-width plot maps every x to 20 Hz. Otherwise x is clamped to the plot, so the result
    // stays within 20 Hz..20 kHz.
    const float t = plot.getWidth() > 0.0f ? std::clamp ((x - plot.getX()) / plot.getWidth(), 0.0f, 1.0f) : 0.0f;
    return 20.0f * std::pow (1000.0f, std::isfinite (t) ? t : 0.0f);
}

float EQInstrument::gainY (float db) const noexcept
{
    const auto plot = plotBounds();
    const float g = std::isfinite (db) ? std::clamp (db, -graphRangeDb, graphRangeDb) : 0.0f;
    // +18 dB maps to the top, -18 dB to the bottom and 0 dB to the middle; +9 dB lands a quarter
    // of the height down.
    return plot.getY() + plot.getHeight() * (0.5f - g / (2.0f * graphRangeDb));
}

float EQInstrument::yGain (float y) const noexcept
{
    const auto plot = plotBounds();
    if (plot.getHeight() <= 0.0f)
        return 0.0f;
    // Inverse of gainY, clamped to +-18 dB; a plot with no height gives 0 dB.
    return std::clamp ((plot.getY() + 0.5f * plot.getHeight() - y) * 2.0f * graphRangeDb / plot.getHeight(),
                       -graphRangeDb, graphRangeDb);
}

float EQInstrument::spectrumY (float db) const noexcept
{
    const auto plot = plotBounds();
    const float d = std::isfinite (db) ? std::clamp (db, spectrumFloorDb, 0.0f) : spectrumFloorDb;
    // 0 dBFS is at the top and -90 at the bottom, so -45 dBFS is halfway down.
    return plot.getY() + plot.getHeight() * (-d / -spectrumFloorDb);
}

juce::Point<float> EQInstrument::nodePoint (int band) const noexcept
{
    const auto& b = settings.band[static_cast<size_t> (std::clamp (band, 0, bandCount - 1))];
    return { frequencyX (b.frequencyHz), gainY (b.gainDb) };
}

int EQInstrument::bandAt (juce::Point<float> p) const noexcept
{
    int best = -1;
    // Only a node closer than 20 px counts. The comparison is strict, so on equal distance the
    // lower-numbered band wins; -1 means no node is near.
    float bestDistance = 20.0f;
    for (int b = 0; b < bandCount; ++b)
    {
        const float d = p.getDistanceFrom (nodePoint (b));
        if (d < bestDistance)
        {
            bestDistance = d;
            best = b;
        }
    }
    return best;
}

//==============================================================================
bool EQInstrument::readResponse()
{
    bool changed = false;
    for (size_t b = 0; b < bandCount; ++b)
    {
        const auto band = readBand (raw[b]);
        const float values[] = { band.frequencyHz, band.gainDb, band.q, static_cast<float> (band.type) };
        for (size_t j = 0; j < 4; ++j)
        {
            float& last = lastValues[4 * b + j];
            // readBand never yields NaN, but writing the test as !(a == b) makes a NaN last value
            // count as a change, which is how the NaN fill forces a rebuild.
            if (! (values[j] == last))
                changed = true;
            last = values[j];
        }
        // settings is refreshed on every call, even when nothing changed.
        settings.band[b] = band;
    }

    const bool en = enabled != nullptr && enabled->load() > 0.5f;
    if (en != isEnabled)
    {
        isEnabled = en;
        changed = true;
    }

    const double processorRate = processor.getSampleRate();
    // A rate that is non-finite or at most 100 Hz falls back to 48 kHz.
    const double rate = std::isfinite (processorRate) && processorRate > 100.0 ? processorRate : 48000.0;
    if (rate != sampleRate)
    {
        sampleRate = rate;
        changed = true;
    }

    // Curves are rebuilt only on a change. The return value tells the caller whether a repaint is
    // due.
    if (! changed)
        return false;

    rebuildCurves();
    return true;
}

void EQInstrument::rebuildCurves()
{
    // The curves always show the settings, whether or not the equaliser is on.
    settings.enabled = true;
    // Zeroing strokeScale makes the next paint re-stroke the new paths.
    strokeScale = 0.0f;
    responsePath.clear();
    std::array<zel::EqParameters, bandCount> alone;
    for (size_t k = 0; k < bandCount; ++k)
    {
        bandPaths[k].clear();
        // Each copy keeps band k and sets every other band to the off type, so magnitudeAt on it
        // gives band k's curve alone.
        alone[k] = settings;
        for (size_t other = 0; other < bandCount; ++other)
            if (other != k)
                alone[k].band[other].type = offType;
    }

    const auto plot = plotBounds();
    const auto curveY = [&plot] (float magnitude)
    {
        // Magnitude is converted to dB and floored at -100 dB, since 1e-8 alone would give -160; a
        // non-finite magnitude draws at 0 dB. The result is not clamped to +-18 dB, so curves
        // beyond that range run off the plot and are cut by the clip in paintPlot.
        const float db = std::isfinite (magnitude)
                             ? std::max (20.0f * std::log10 (std::max (magnitude, 1.0e-8f)), -100.0f)
                             : 0.0f;
        return plot.getY() + plot.getHeight() * (0.5f - db / (2.0f * graphRangeDb));
    };

    for (int i = 0; i < pointCount; ++i)
    {
        const double f = gridFrequency (i);
        // Points at or above Nyquist are not drawn: at a 32 kHz rate the curves stop just below 16
        // kHz, and paintPlot shades the rest. The rate is over 100 Hz, so point 0 at 20 Hz is
        // always drawn and each path opens with a subpath.
        if (f >= 0.5 * sampleRate)
            break;
        const float x = frequencyX (static_cast<float> (f));
        const float y = curveY (zel::ZelEQ::magnitudeAt (settings, sampleRate, f));
        i == 0 ? responsePath.startNewSubPath (x, y) : responsePath.lineTo (x, y);
        for (size_t k = 0; k < bandCount; ++k)
        {
            const float yk = curveY (zel::ZelEQ::magnitudeAt (alone[k], sampleRate, f));
            i == 0 ? bandPaths[k].startNewSubPath (x, yk) : bandPaths[k].lineTo (x, yk);
        }
    }
}

void EQInstrument::buildSpectrumPaths()
{
    const auto plot = plotBounds();
    // The bar width is the plot width over 170, less a 0.7 px gap, and never under 1 px.
    const float barWidth = std::max (plot.getWidth() / 170.0f - 0.7f, 1.0f);
    const float bottom = plot.getBottom();

    // g steps 0, 3, 6 and so on. Bar g / 3 starts at grid point g's share of the width and shows
    // the loudest of that group of three points; the inner min keeps the last group inside the
    // arrays.
    for (int g = 0; g < pointCount - 1; g += 3)
    {
        float inputLevel = spectrumFloorDb, outputLevel = spectrumFloorDb;
        for (int j = g; j < std::min (g + 3, pointCount); ++j)
        {
            inputLevel = std::max (inputLevel, inputDb[static_cast<size_t> (j)]);
            outputLevel = std::max (outputLevel, outputDb[static_cast<size_t> (j)]);
        }
        const float x = plot.getX() + plot.getWidth() * static_cast<float> (g) / pointCount;
        const float yIn = spectrumY (inputLevel), yOut = spectrumY (outputLevel);
        // Bars reach down to the plot bottom; a level at the floor gives zero height.
        inputPath[static_cast<size_t> (g / 3)] = { x, yIn, barWidth, std::max (bottom - yIn, 0.0f) };
        outputPath[static_cast<size_t> (g / 3)] = { x, yOut, barWidth, std::max (bottom - yOut, 0.0f) };
    }
}

//==============================================================================
void EQInstrument::timerCallback()
{
    const bool curvesChanged = readResponse();
    const double now = juce::Time::getMillisecondCounterHiRes();
    // Fading multiplies the alpha by 0.84 each tick, down to 0.2. From 1 it reaches the floor
    // after 10 ticks, about half a second at 20 Hz.
    const float faded = std::max (0.84f * spectrumAlpha, 0.2f);
    bool fresh = false;
    float newAlpha = spectrumAlpha;

    // Three cases: a new frame arrived; no frame for over 180 ms, so the display fades; or a frame
    // is simply not due yet, and only changed curves are repainted.
    if (processor.readEQFrame (inputFrame, outputFrame))
    {
        // The FFT buffers are twice fftSize, as the in-place frequency-only transform needs.
        // Zeroing them clears the previous transform's upper half.
        std::fill (fftInput.begin(), fftInput.end(), 0.0f);
        std::fill (fftOutput.begin(), fftOutput.end(), 0.0f);
        bool signal = false;
        for (size_t i = 0; i < fftSize; ++i)
        {
            // Non-finite samples count as silence. A frame with no sample above 1e-5 in either
            // channel is not transformed: its levels decay toward the floor and the opacity fades.
            const float a = std::isfinite (inputFrame[i]) ? inputFrame[i] : 0.0f;
            const float b = std::isfinite (outputFrame[i]) ? outputFrame[i] : 0.0f;
            fftInput[i] = a;
            fftOutput[i] = b;
            signal = signal || std::abs (a) > 1.0e-5f || std::abs (b) > 1.0e-5f;
        }

        lastFrameMs = now;
        if (signal)
        {
            window.multiplyWithWindowingTable (fftInput.data(), fftSize);
            window.multiplyWithWindowingTable (fftOutput.data(), fftSize);
            fft.performFrequencyOnlyForwardTransform (fftInput.data());
            fft.performFrequencyOnlyForwardTransform (fftOutput.data());
            newAlpha = 1.0f;
            fresh = true;
        }
        else
        {
            newAlpha = faded;
        }
    }
    else if (now - lastFrameMs > 180.0)
    {
        newAlpha = faded;
    }
    else
    {
        if (curvesChanged)
            repaint();
        return;
    }

    // Alpha changes of 0.005 or less still update spectrumAlpha but do not by themselves trigger a
    // repaint.
    const bool opacityChanged = std::abs (newAlpha - spectrumAlpha) > 0.005f;
    spectrumAlpha = newAlpha;

    bool spectrumChanged = false;
    const auto levelDb = [this] (const std::array<float, 2 * fftSize>& bins, int first, int last)
    {
        float peak = 0.0f;
        for (int k = first; k <= last; ++k)
            peak = std::max (peak, bins[static_cast<size_t> (k)]);
        // amplitudeScale turns the peak bin into a sine amplitude. The result is clamped to -90..0
        // dBFS, and a range of all-zero bins gives the floor.
        const float level = peak * amplitudeScale;
        return level > 0.0f ? std::clamp (20.0f * std::log10 (level), spectrumFloorDb, 0.0f) : spectrumFloorDb;
    };
    const auto approach = [&spectrumChanged] (float& shown, float target)
    {
        // Rising levels move 55% of the way per tick and falling ones 18%. From -90 toward -30 the
        // next value is -57; from -30 toward -90 it is -40.8. Within 0.05 dB the value snaps to
        // the target, and only moves larger than 0.03 dB count as a change.
        const float coefficient = shown < target ? 0.55f : 0.18f;
        float next = shown + coefficient * (target - shown);
        if (std::abs (next - target) < 0.05f)
            next = target;
        if (std::abs (next - shown) > 0.03f)
            spectrumChanged = true;
        shown = next;
    };

    // Bin k is centred at k * sampleRate / fftSize Hz, so multiplying a frequency by this ratio
    // gives its bin.
    const double binsPerHz = fftSize / sampleRate;
    for (int j = 0; j < pointCount; ++j)
    {
        float inputTarget = spectrumFloorDb, outputTarget = spectrumFloorDb;
        // Without a fresh transform both targets stay at the floor, so the shown levels decay.
        if (fresh)
        {
            const double lo = gridFrequency (std::max (j, 1) - 1);
            const double hi = gridFrequency (std::min (j, pointCount - 2) + 1);
            // Each point takes the peak over the bins between its neighbouring grid frequencies;
            // the two end points use themselves as their outer neighbour. Bin 0, which holds DC,
            // is skipped, and the range stops at the Nyquist bin. floor and ceil keep at least one
            // bin when the span is narrower than a bin, and a span wholly above Nyquist is empty
            // and gives the floor.
            const int first = std::max (static_cast<int> (std::floor (lo * binsPerHz)), 1);
            const int last = std::min (static_cast<int> (std::ceil (hi * binsPerHz)), fftSize / 2);
            inputTarget = levelDb (fftInput, first, last);
            outputTarget = levelDb (fftOutput, first, last);
        }
        approach (inputDb[static_cast<size_t> (j)], inputTarget);
        approach (outputDb[static_cast<size_t> (j)], outputTarget);
    }

    if (opacityChanged || spectrumChanged)
        buildSpectrumPaths();

    // The spectrum shows only inside the plot: when nothing else moved, only the
    // plot is repainted, not the frame, scales and headings around it.
    if (curvesChanged)
        repaint();
    else if (opacityChanged || spectrumChanged)
        plotLayer.repaint();
}

juce::Rectangle<int> EQInstrument::plotClip() const noexcept
{
    const auto plot = plotBounds();
    // The same rectangle as plotBounds, with whole-pixel size, fixed at (28, 17).
    return { 28, 17, juce::roundToInt (plot.getWidth()), juce::roundToInt (plot.getHeight()) };
}

//==============================================================================
void EQInstrument::resized()
{
    const int w = getWidth(), h = getHeight();
    // Rendered at twice the component size like the gain bank's chrome, then drawn back at 1:1 by
    // paint and paintPlot.
    grid = juce::Image (juce::Image::ARGB, std::max (1, 2 * w), std::max (1, 2 * h), true);
    {
        juce::Graphics g (grid);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        const auto bounds = getLocalBounds().toFloat();
        const auto plot = plotBounds();

        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff13171a), 0.0f, 0.0f,
                                                 juce::Colour (0xff101316), static_cast<float> (w),
                                                 static_cast<float> (h), false));
        g.fillRoundedRectangle (bounds, 11.0f);
        g.setColour (juce::Colours::black.withAlpha (0.35f));
        g.drawRoundedRectangle (0.5f, 0.5f, static_cast<float> (w) - 1.0f, static_cast<float> (h) - 1.0f, 11.0f, 1.0f);

        const int plotBottom = juce::roundToInt (plot.getBottom());
        for (int f : { 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000 })
        {
            const float x = static_cast<float> (juce::roundToInt (frequencyX (static_cast<float> (f))));
            g.setColour (juce::Colours::white.withAlpha (0.065f));
            // Lines are snapped to whole pixels so they stay one pixel wide.
            g.drawVerticalLine (juce::roundToInt (x), 17.0f, plot.getBottom());
            measurement (g, frequencyLabel (f), { juce::roundToInt (x) - 18, plotBottom + 5, 36, 15 }, 9.0f, muted,
                         juce::Justification::centred);
        }

        for (int d : { -18, -12, -6, 0, 6, 12, 18 })
        {
            const int y = juce::roundToInt (gainY (static_cast<float> (d)));
            // The 0 dB line is drawn brighter than the others.
            g.setColour (juce::Colours::white.withAlpha (d == 0 ? 0.2f : 0.065f));
            g.drawHorizontalLine (y, 28.0f, 28.0f + plot.getWidth());
            measurement (g, d > 0 ? "+" + juce::String (d) : juce::String (d), { 1, y - 7, 25, 14 }, 8.0f, muted,
                         juce::Justification::centred);
        }

        for (int d : { 0, -30, -60, -90 })
        {
            // The right-hand labels belong to the spectrum's dBFS axis, not to the gain axis.
            const int y = juce::roundToInt (spectrumY (static_cast<float> (d)));
            measurement (g, juce::String (d), { w - 26, y - 7, 25, 14 }, 8.0f, muted, juce::Justification::centred);
        }

        text (g, "EQ dB", { 34, 2, 65, 13 }, 8.0f, muted, true, juce::Justification::centredLeft);
        text (g, "INPUT", { 118, 2, 47, 13 }, 8.0f, accent, true, juce::Justification::centredLeft);
        text (g, "OUTPUT", { 177, 2, 58, 13 }, 8.0f, phosphor, true, juce::Justification::centredLeft);
        text (g, "dBFS", { w - 66, 2, 40, 13 }, 8.0f, muted, true, juce::Justification::centredRight);
    }

    // The opaque plot layer covers exactly the clipped plot area.
    plotLayer.setBounds (plotClip());

    // A size change moves every curve.
    lastValues.fill (std::numeric_limits<float>::quiet_NaN());
    // readResponse rebuilds the curves for the new size, and buildSpectrumPaths lays the bars out
    // again.
    readResponse();
    buildSpectrumPaths();
}

void EQInstrument::paint (juce::Graphics& g)
{
    // The frame, scales and headings; the plot layer covers the rest.
    gridOnScreen.draw (g, grid, getLocalBounds().toFloat());
}

void EQInstrument::paintPlot (juce::Graphics& g)
{
    // The layer is opaque, so it first copies the grid image under its own area.
    plotGridOnScreen.draw (g, grid, getLocalBounds().toFloat());

    const auto plot = plotBounds();
    juce::Graphics::ScopedSaveState clipped (g);
    g.reduceClipRegion (plotClip());

    // Bar opacity follows spectrumAlpha, so a stale spectrum fades to a fifth of its strength
    // rather than vanishing.
    g.setColour (accent.withMultipliedAlpha (0.25f * spectrumAlpha));
    for (const auto& bar : inputPath)
        g.fillRect (bar);
    g.setColour (phosphor.withMultipliedAlpha (0.3f * spectrumAlpha));
    for (const auto& bar : outputPath)
        g.fillRect (bar);

    // Strokes are flattened again only when the device pixel scale changes or a rebuild or
    // selection change has zeroed strokeScale.
    const auto scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (scale != strokeScale)
        strokeCurves (scale);

    for (size_t k = 0; k < bandCount; ++k)
    {
        // A band set to off has no curve drawn.
        if (settings.band[k].type == offType)
            continue;
        const bool isSelected = static_cast<int> (k) == selected;
        // The selected band is drawn at 0.85 and the others at 0.48; every band drops to 0.18
        // while the equaliser is off.
        const float alpha = isEnabled ? (isSelected ? 0.85f : 0.48f) : 0.18f;
        g.setColour (eqBandColours[k].withMultipliedAlpha (alpha));
        g.fillPath (bandStrokes[k]);
    }

    g.setColour (juce::Colours::white.withAlpha (isEnabled ? 0.95f : 0.35f));
    g.fillPath (responseStroke);

    // Below a 40 kHz rate, Nyquist falls under 20 kHz and the plot above it is darkened; at 32 kHz
    // that is from 16 kHz up.
    if (0.5 * sampleRate < 20000.0)
    {
        const float x = frequencyX (static_cast<float> (0.5 * sampleRate));
        g.setColour (juce::Colours::black.withAlpha (0.25f));
        g.fillRect (x, plot.getY(), std::max (0.0f, plot.getRight() - x), plot.getHeight());
    }
}

// What strokePath would do on every paint: outlines flattened for `scale` device
// pixels per unit, the selected band's 1.4 units wide, the others' 1, the
// response's 2 with rounded joints and ends.
void EQInstrument::strokeCurves (float scale)
{
    for (size_t k = 0; k < bandCount; ++k)
        juce::PathStrokeType (static_cast<int> (k) == selected ? 1.4f : 1.0f)
            .createStrokedPath (bandStrokes[k], bandPaths[k], {}, scale);
    juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded)
        .createStrokedPath (responseStroke, responsePath, {}, scale);
    strokeScale = scale;
}

void EQInstrument::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the Plot child so the nodes sit above the bars and curves.
    g.setFont (face (11.0f, true));
    for (int k = 0; k < bandCount; ++k)
    {
        const auto node = nodePoint (k);
        // A node is dimmed when its band is off or the whole equaliser is off.
        const bool dimmed = settings.band[static_cast<size_t> (k)].type == offType || ! isEnabled;
        const auto colour = eqBandColours[static_cast<size_t> (k)].withMultipliedAlpha (dimmed ? 0.42f : 1.0f);
        if (k == selected)
        {
            g.setColour (juce::Colours::white);
            g.drawEllipse (node.x - 11.0f, node.y - 11.0f, 22.0f, 22.0f, 1.2f);
        }
        g.setColour (colour);
        g.fillEllipse (node.x - 9.0f, node.y - 9.0f, 18.0f, 18.0f);
        g.setColour (chassis);
        g.drawText (nodeLabels[static_cast<size_t> (k)],
                    juce::Rectangle<int> (juce::roundToInt (node.x) - 9, juce::roundToInt (node.y) - 9, 18, 18),
                    juce::Justification::centred);
    }

    // Focus outline; focusGained and focusLost repaint so it appears and disappears.
    if (hasKeyboardFocus (true))
    {
        g.setColour (accent);
        g.drawRoundedRectangle (1.0f, 1.0f, std::max (0.0f, static_cast<float> (getWidth()) - 2.0f),
                                std::max (0.0f, static_cast<float> (getHeight()) - 2.0f), 11.0f, 1.0f);
    }
}

//==============================================================================
void EQInstrument::mouseMove (const juce::MouseEvent& e)
{
    // Hand cursor only over a node that can be grabbed.
    setMouseCursor (bandAt (e.position) >= 0 ? juce::MouseCursor::DraggingHandCursor
                                             : juce::MouseCursor::NormalCursor);
}

void EQInstrument::mouseDown (const juce::MouseEvent& e)
{
    const int b = bandAt (e.position);
    // Presses away from every node do nothing.
    if (b < 0)
        return;

    grabKeyboardFocus();
    setSelectedBand (b);
    // setSelectedBand ends a drag only when the band changes; this call covers pressing the band
    // that is already selected.
    endDrag();
    // Fresh values are read first so the drag's origin matches the parameters.
    if (readResponse())
        repaint();
    dragging = true;
    dragOrigin = e.position;
    // The drag moves the values from where the parameters are, and only along
    // the axes the pointer has moved: a gain beyond the graph's +-18 dB stays
    // until the user drags vertically.
    originFrequency = settings.band[static_cast<size_t> (selected)].frequencyHz;
    originGain = settings.band[static_cast<size_t> (selected)].gainDb;
    movedAcross = movedUpDown = false;
    // One gesture per axis stays open for the whole drag and is closed by endDrag on release, band
    // change, focus loss or hiding.
    for (int which : { frequencyIndex, gainIndex })
    {
        auto& gesture = dragGestures[static_cast<size_t> (which)];
        gesture.setParameter (parameter[static_cast<size_t> (selected)][static_cast<size_t> (which)]);
        gesture.begin();
    }
}

void EQInstrument::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
        return;

    // Shift scales the travel to 15% for fine moves.
    const auto travel = (e.position - dragOrigin) * (e.mods.isShiftDown() ? 0.15f : 1.0f);
    // Once an axis has moved it stays in play for the rest of the drag.
    movedAcross = movedAcross || e.position.x != dragOrigin.x;
    movedUpDown = movedUpDown || e.position.y != dragOrigin.y;
    const auto plot = plotBounds();

    if (movedAcross && plot.getWidth() > 0.0f)
    {
        // A full plot width of travel multiplies the frequency by 1000, so from 100 Hz, half the
        // width to the right gives about 3162 Hz.
        const float f = originFrequency * std::pow (1000.0f, travel.x / plot.getWidth());
        write (selected, frequencyIndex, std::clamp (f, 20.0f, 20000.0f));
    }
    if (movedUpDown && plot.getHeight() > 0.0f)
    {
        // The full plot height equals 36 dB. The clamp range widens to include the origin, so from
        // +24 dB the gain may fall to -18 dB but never rise above +24 dB.
        const float g = originGain - travel.y * 2.0f * graphRangeDb / plot.getHeight();
        write (selected, gainIndex, std::clamp (g, std::min (-graphRangeDb, originGain),
                                                std::max (graphRangeDb, originGain)));
    }
    // Re-reading lets the curves and nodes follow the written values during the drag.
    readResponse();
    repaint();
}

void EQInstrument::mouseUp (const juce::MouseEvent&)
{
    endDrag();
}

void EQInstrument::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int b = bandAt (e.position);
    // Wheeling over a node selects it first; elsewhere the wheel adjusts the band already
    // selected.
    if (b >= 0)
        setSelectedBand (b);

    const auto plot = plotBounds();
    const auto p = e.position;
    // Only wheel moves inside the plot count. A zero or non-finite delta, or a missing Q
    // parameter, is ignored.
    const bool inside = p.x >= 28.0f && p.y >= 17.0f && p.x < 28.0f + plot.getWidth() && p.y < 17.0f + plot.getHeight();
    auto* q = parameter[static_cast<size_t> (selected)][qIndex];
    if (! inside || wheel.deltaY == 0.0f || ! std::isfinite (wheel.deltaY) || q == nullptr)
        return;

    readResponse();
    const float current = settings.band[static_cast<size_t> (selected)].q;
    q->beginChangeGesture();
    const float k = e.mods.isShiftDown() ? 0.35f : 2.0f;
    // Each event multiplies Q by 2^(deltaY * k): a delta of 0.1 raises Q by 2^0.2, about 1.15, or
    // with Shift by 2^0.035, about 1.02. The result is kept within 0.1..18, and each wheel event
    // is its own gesture.
    write (selected, qIndex, std::clamp (current * std::pow (2.0f, wheel.deltaY * k), 0.1f, 18.0f));
    q->endChangeGesture();
    readResponse();
    repaint();
}

//==============================================================================
// The parameter snaps to its step: a proposal that would snap back to where it
// started moves one whole step in the pressed direction instead.
float EQInstrument::stepAtLeastOnce (int band, int which, float current, float proposed, int direction) const
{
    // Precondition: the parameter exists; editByKey checks it before calling.
    const auto* p = parameter[static_cast<size_t> (band)][static_cast<size_t> (which)];
    const auto& range = p->getNormalisableRange();
    const float snapped = range.snapToLegalValue (std::clamp (proposed, range.start, range.end));
    // With an interval of 1, a current value of 3 and an upward proposal of 3.3, the value would
    // snap back to 3, so 4 is returned. A continuous range, with interval 0, returns the snapped
    // value unchanged.
    if (range.interval > 0.0f && (snapped - current) * static_cast<float> (direction) < 0.5f * range.interval)
        return std::clamp (current + static_cast<float> (direction) * range.interval, range.start, range.end);
    return snapped;
}

bool EQInstrument::editByKey (int which, float proposed, int direction)
{
    auto* p = parameter[static_cast<size_t> (selected)][static_cast<size_t> (which)];
    if (p == nullptr)
        return false;

    const auto& band = settings.band[static_cast<size_t> (selected)];
    // Only frequency and gain are passed here, so the other two fields are never needed.
    const float current = which == frequencyIndex ? band.frequencyHz : band.gainDb;
    // Closes any open drag so a drag's gestures and this key's gesture never overlap.
    endDrag();
    p->beginChangeGesture();
    write (selected, which, stepAtLeastOnce (selected, which, current, proposed, direction));
    p->endChangeGesture();
    readResponse();
    repaint();
    return true;
}

bool EQInstrument::keyPressed (const juce::KeyPress& key)
{
    const auto c = key.getTextCharacter();
    // Keys 1 to 7 select that band directly.
    if (c >= '1' && c <= '7')
    {
        setSelectedBand (static_cast<int> (c - '1'));
        return true;
    }

    // Re-read first so the step starts from the current parameter values.
    if (readResponse())
        repaint();
    const bool fine = key.getModifiers().isShiftDown();
    const auto& band = settings.band[static_cast<size_t> (selected)];
    const int code = key.getKeyCode();

    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const int s = code == juce::KeyPress::rightKey ? 1 : -1;
        // One semitone per press, or a tenth of one with Shift; from 1000 Hz, Right gives about
        // 1059.5 Hz.
        const float f = band.frequencyHz * std::pow (2.0f, static_cast<float> (s) / (fine ? 120.0f : 12.0f));
        return editByKey (frequencyIndex, f, s);
    }
    if (code == juce::KeyPress::upKey || code == juce::KeyPress::downKey)
    {
        const int s = code == juce::KeyPress::upKey ? 1 : -1;
        // 0.5 dB per press, or 0.1 dB with Shift.
        return editByKey (gainIndex, band.gainDb + static_cast<float> (s) * (fine ? 0.1f : 0.5f), s);
    }
    // Any other key returns false so it passes on to other handlers.
    return false;
}

void EQInstrument::focusGained (FocusChangeType)
{
    // Repaints so the focus outline appears.
    repaint();
}

void EQInstrument::focusLost (FocusChangeType)
{
    // Losing focus ends any drag in progress and repaints to remove the outline.
    endDrag();
    repaint();
}
