#include "ZelSaturationCurves/SaturationCurves.h"

namespace zel
{

SaturationCurves::SaturationCurves() noexcept
{
    for (int s = 0; s < 4; ++s)
        rounded[s].initialise (s, -16.0f, 16.0f);
    // Both ends of the fold table sit at -cos(64), F's value at ±64.
    fold.initialise (4, -64.0f, 64.0f);
}

const SaturationCurves& saturationCurves()
{
    // Static storage: about 330 kB, built once under the runtime's one-time guard.
    static const SaturationCurves curves;
    return curves;
}

} // namespace zel
