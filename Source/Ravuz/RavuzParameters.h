#pragma once

#include <juce_core/juce_core.h>

// Which parameters the assistant works with. Request building offers only these
// to a model and plan validation accepts changes only to these.

namespace zel
{

// True for every parameter the assistant may change: all of the table but the
// reserved "midi." rows (ravuzlimits::maxChanges of them).
bool ravuzMayChange (const juce::String& id);

// The song key, scale and custom mask: offered, and accepted from a model,
// only when the description names a key and a scale (songSupplied).
bool isSongKeyParameter (const juce::String& id);

} // namespace zel
