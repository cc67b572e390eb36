#pragma once

// The host parameter table: one constant row per host-visible parameter.
// Ids, ranges and defaults are the host interface and the key of the saved
// state, so neither the rows nor their order may change.

namespace zel
{

enum class ParameterKind : int
{
    Float = 0,  // continuous value with range, step and skew
    Bool = 1,   // switch, 0 or 1
    Choice = 2, // index into a list of labels
    Int = 3     // whole number in a range
};

struct ParameterSpec
{
    const char* id;       // dotted, lower camel case, grouped by module
    const char* name;     // display name given to the host
    ParameterKind kind;
    float minimum;        // for Choice always 0
    float maximum;        // for Choice the last label index
    float initial;        // default, in the parameter's own units
    float step;           // snapping interval of a Float range, 1 otherwise
    float skew;           // skew of a Float range, 1 otherwise
    const char* unit;     // unit label, empty when none
    const char* choices;  // Choice labels in index order joined by '|', empty otherwise
};

// Row index of every parameter, generated from the one list of rows;
// per-parameter arrays are indexed by it.
enum ParameterIndex : unsigned int
{
#define ZEL_PARAMETER_ROW(enumerator, ...) enumerator,
#include "Parameters/ParameterRows.h"
#undef ZEL_PARAMETER_ROW
    ParameterCount
};

// Fixed points other code counts from (the assistant's and the state's reserved range).
static_assert (InputGain == 0 && MEnabled == 147 && MMonitorVoice == 216 && ParameterCount == 217);

// The 217 rows in ParameterIndex order; rows from MEnabled on (147 to 216) are
// reserved "midi." parameters that nothing reads.
extern const ParameterSpec parameterSpecs[ParameterCount];

} // namespace zel
