#pragma once

// Table look-ups for the pitch shifter's per-sample maths: the frequency ratio
// of a semitone shift and the Hann grain window. Interpolated tables replace a
// call to exp2 and cos for every sample.

#include <array>

namespace zel
{

struct PitchMath
{
    static constexpr int steps = 2048;           // table intervals
    static constexpr int tableSize = steps + 1;  // entries, both ends included
    static constexpr float rangeSemitones = 13.0f;

    using Table = std::array<float, tableSize>;

    // ratios[j] = 2^((26 j / 2048 - 13) / 12): -13 to +13 semitones in 2048 equal steps.
    Table ratios {};
    // windows[j] = 0.5 - 0.5 cos(2 pi j / 2048): one Hann period over phase 0..1.
    Table windows {};

    // Fills both tables. Does not allocate.
    void build();

    // Linear interpolation of a table at position x in 0..2048. x = 2048 gives the
    // last entry; positions outside the table (and NaN) are held at its ends.
    static float lookup (const Table& table, float x) noexcept
    {
        if (! (x > 0.0f))
            x = 0.0f;
        else if (x > static_cast<float> (steps))
            x = static_cast<float> (steps);
        int i = static_cast<int> (x);
        if (i > steps - 1)
            i = steps - 1;
        return table[static_cast<std::size_t> (i)]
             + (x - static_cast<float> (i)) * (table[static_cast<std::size_t> (i + 1)] - table[static_cast<std::size_t> (i)]);
    }

    // Frequency ratio of a shift in semitones, limited to +-13 semitones.
    float ratio (float semitones) const noexcept
    {
        if (semitones < -rangeSemitones)
            return lookup (ratios, 0.0f);
        const float limited = semitones < rangeSemitones ? semitones : rangeSemitones;
        return lookup (ratios, (limited + rangeSemitones) * static_cast<float> (steps) / (2.0f * rangeSemitones));
    }

    // Hann weight of a grain phase, clamped to 0..1.
    float window (double phase) const noexcept
    {
        const double clamped = phase < 0.0 ? 0.0 : (phase > 1.0 ? 1.0 : phase);
        return lookup (windows, static_cast<float> (clamped * steps));
    }
};

} // namespace zel
