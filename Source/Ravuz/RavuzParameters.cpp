/*
 * Chooses by id prefix and by exact id which parameters the assistant handles.
 */
#include "Ravuz/RavuzParameters.h"

namespace zel
{

bool ravuzMayChange (const juce::String& id)
{
    return ! id.startsWith ("midi.");
}

bool isSongKeyParameter (const juce::String& id)
{
    return id == "tune.key" || id == "tune.scale" || id == "tune.customMask";
}

} // namespace zel
