#pragma once

// Single-slot mailbox of equaliser analysis frames, from the audio thread to the
// equaliser graph.
//
// The audio thread pushes one mono sample of the equaliser's input and one of its
// output at a time; every 2048 pairs make a frame. A full frame is published only
// when the previous one has been taken, otherwise it is dropped, so the writer
// never waits and never overwrites a frame that is being read. The ready flag hands
// the frame across: the writer copies before it sets the flag (release), the reader
// copies before it clears it.
//
// Operations: reset and push (audio thread), read (message thread). Nothing
// allocates; all storage is inside the object (about 32 kB).

#include <algorithm>
#include <array>
#include <atomic>

namespace zel
{

class AnalyzerFIFO
{
public:
    static constexpr int size = 2048;
    using Frame = std::array<float, size>;

    // Starts a new frame; a published frame still waiting stays available.
    void reset() noexcept { index_ = 0; }

    void push (float input, float output) noexcept
    {
        stagingIn_[static_cast<size_t> (index_)] = input;
        stagingOut_[static_cast<size_t> (index_)] = output;

        if (++index_ < size)
            return;

        if (! ready_.load (std::memory_order_acquire))
        {
            frameIn_ = stagingIn_;
            frameOut_ = stagingOut_;
            ready_.store (true, std::memory_order_release);
        }
        index_ = 0;
    }

    // Copies the waiting frame out and frees the slot; false when none waits.
    bool read (Frame& input, Frame& output) noexcept
    {
        if (! ready_.load (std::memory_order_acquire))
            return false;

        input = frameIn_;
        output = frameOut_;
        ready_.store (false, std::memory_order_release);
        return true;
    }

private:
    Frame stagingIn_ {};
    Frame stagingOut_ {};
    Frame frameIn_ {};
    Frame frameOut_ {};
    int index_ = 0;
    std::atomic<bool> ready_ { false };
};

} // namespace zel
