#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Keeps one parameter change gesture balanced. A widget bound to a parameter
// calls begin() when a drag starts and end() when it ends (or, when an attachment
// already sends the begin and end, opened() and closed() to record them); the
// destructor, or release() from the widget's own destructor, ends a gesture that
// is still open, so a host never keeps believing the control is held when the
// editor closes, a page is torn down or bound controls are rebuilt mid-drag.
// Message thread only.
class GestureGuard
{
public:
    explicit GestureGuard (juce::RangedAudioParameter* parameter = nullptr) noexcept : parameter_ (parameter) {}
    ~GestureGuard() { release(); }

    // Binds another parameter; ends an open gesture on the previous one first.
    void setParameter (juce::RangedAudioParameter* parameter)
    {
        release();
        parameter_ = parameter;
    }

    juce::RangedAudioParameter* getParameter() const noexcept { return parameter_; }
    bool isOpen() const noexcept { return open_; }

    // Starts a gesture (once: a second begin while open does nothing).
    void begin()
    {
        if (parameter_ != nullptr && ! open_)
        {
            open_ = true;
            parameter_->beginChangeGesture();
        }
    }

    // Ends the gesture begun here (nothing when none is open).
    void end() { release(); }

    // Records a gesture that someone else (an attachment) began or ended.
    void opened() noexcept { open_ = parameter_ != nullptr; }
    void closed() noexcept { open_ = false; }

    // Ends whatever gesture is open, whoever began it.
    void release()
    {
        if (open_)
        {
            open_ = false;
            parameter_->endChangeGesture();
        }
    }

private:
    juce::RangedAudioParameter* parameter_ = nullptr;
    bool open_ = false;

    JUCE_DECLARE_NON_COPYABLE (GestureGuard)
};
