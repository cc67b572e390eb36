#pragma once

#include "Ravuz/RavuzPlan.h"
#include "RavuzProviders/RavuzProviders.h"
#include "Ravuz/RavuzService.h"
#include "RavuzPage/LinkLauncher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <vector>

class ZelVoxProcessor;

// The editor's "Ravuz" page: the vocal assistant's user interface. A setup
// view chooses the language-model provider, model, endpoint and API key (or
// sends the user on without AI); the main view takes a description, asks for a
// plan (offline rules at once, or an online request on the page's worker),
// shows it, applies it as parameter gestures and undoes it once.
//
// Provider, model, endpoint, key, conversation, plan and undo snapshot live in
// this page only and are never written anywhere; the key is cleared when the
// provider changes, when the endpoint is edited and when the page goes.
class RavuzPage : public juce::Component,
                  private juce::Timer
{
public:
    explicit RavuzPage (ZelVoxProcessor&);
    ~RavuzPage() override;

    // Set by the editor; called by "Continue offline" to leave the page.
    std::function<void()> onContinueOffline;

    void paint (juce::Graphics&) override;
    void resized() override;

    // Applies a plan all or nothing as change gestures, after one undo
    // snapshot. False, with the reason in the status, when nothing was written.
    bool applyPlan (const zel::RavuzPlan& plan);

    // Restores the last Apply's snapshot once. False when there is none.
    bool undoPlan();

    // The current raw value of every editable (non-MIDI) parameter by id.
    juce::var currentSettings() const;

private:
    void ask();
    void showPlan (zel::RavuzPlan plan);
    void setBusy (bool busy);
    void providerChanged();
    void showSetup (bool show);
    zel::RavuzProviderConfig providerConfig() const;
    void timerCallback() override;

    void forgetSession();
    void cancelRequest();
    void snapToParameters (zel::RavuzPlan& plan) const;
    juce::String changeValueText (const zel::RavuzChange& change) const;
    bool canApply() const;

    ZelVoxProcessor& processor;
    zel::RavuzService service;
    zel::RavuzPlan pending;
    std::vector<zel::RavuzChange> undo;
    juce::String context;
    juce::String previousPrompt;

    juce::TextEditor prompt, details, key, model, endpoint;
    juce::ComboBox mode, provider;
    juce::ToggleButton research;
    juce::TextButton askButton { "Ask Ravuz" }, cancelButton { "Cancel" }, applyButton { "Apply changes" },
                     undoButton { "Undo" }, connection { "Connection" };
    juce::Label status, privacy, keyLabel, modelLabel, providerLabel, endpointLabel, welcomeTitle, setupGuide,
                setupNote;
    juce::TextButton useAI { "Use online AI" }, skipSetup { "Continue offline" };
    // Opens the key page and the source links without a shell; declared
    // before the links that use it.
    LinkLauncher launcher;
    LauncherLink getKey { launcher };
    std::array<LauncherLink, 3> links { LauncherLink { launcher }, LauncherLink { launcher },
                                        LauncherLink { launcher } };
    int linkCount = 0; // links filled by the plan on show (0 to 3)

    bool connectionVisible = true;
    double requestStarted = 0.0;

    // True once `pending` has been applied: a second Apply would snapshot the
    // plan's own values and leave Undo with nothing to restore.
    bool pendingApplied = false;

    friend struct RavuzPageTestAccess;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RavuzPage)
};
