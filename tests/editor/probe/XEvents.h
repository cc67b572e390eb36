#pragma once

namespace probe
{
// Waits until the X server has handled everything sent to it and lets the
// framework handle every event that caused, before anything else runs.
void deliverXEvents();
} // namespace probe
