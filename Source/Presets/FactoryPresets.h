#pragma once

#include <vector>

// The twelve built-in presets. Each names a sparse set of parameter values in
// the parameters' own units (dB, ms, Hz, percent 0 to 100, choice index, 0 or 1
// for a switch); everything a preset does not name returns to its default when
// the preset is chosen, except the song key, the scale and the custom note mask.

namespace zel
{

struct PresetValue
{
    const char* id;  // parameter id
    float value;     // in the parameter's own units
};

struct FactoryPreset
{
    const char* name;                 // program name shown by the host and the editor
    const char* description;          // one sentence; kept with the preset
    std::vector<PresetValue> values;  // applied in order; never two entries for one id
};

// The list of the twelve presets, built once on first use (thread-safe) and
// unchanged for the rest of the run.
const std::vector<FactoryPreset>& factoryPresets();

} // namespace zel
