/*
 * Builds the constant parameter table by expanding every row of the shared row list into one
 * ParameterSpec initialiser, in the same order as ParameterIndex.
 */
#include "Parameters/ParameterTable.h"

namespace zel
{

namespace
{
constexpr auto F = ParameterKind::Float;
constexpr auto B = ParameterKind::Bool;
constexpr auto C = ParameterKind::Choice;
constexpr auto I = ParameterKind::Int;
} // namespace

constexpr ParameterSpec parameterSpecs[ParameterCount] = {
#define ZEL_PARAMETER_ROW(enumerator, ...) { __VA_ARGS__ },
#include "Parameters/ParameterRows.h"
#undef ZEL_PARAMETER_ROW
};

static_assert (sizeof (parameterSpecs) / sizeof (parameterSpecs[0]) == ParameterCount);

} // namespace zel
