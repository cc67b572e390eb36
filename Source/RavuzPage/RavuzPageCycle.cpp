// The request cycle of the assistant page: ask, collect, show, apply, undo.

#include "RavuzPage/RavuzPage.h"

#include "Parameters/ParameterTable.h"
#include "PluginProcessor/PluginProcessor.h"
#include "Ravuz/OfflineRavuz.h"
#include "Ravuz/RavuzParameters.h"
#include "Ravuz/RavuzRequest.h"
#include "RavuzLimits/RavuzLimits.h"
#include "RavuzPage/RavuzPageStyle.h"
#include "RavuzPage/RavuzPlanText.h"

using namespace ravuz_style;

namespace
{
// The timer cancels a running request once the whole seconds since it started reach this limit;
// the text form is built once for every status line.
constexpr int requestLimitSeconds = zel::ravuzlimits::deadlineSeconds;
const juce::String requestLimitText = juce::String (requestLimitSeconds);
} // namespace

// Snapshot of the parameters the assistant may touch, in real units, handed both to the offline
// rules and to the online request body. Ids that pass ravuzMayChange but have no raw value in the
// processor are left out rather than sent as zero.
juce::var RavuzPage::currentSettings() const
{
    // The var takes ownership of the reference-counted object, so it is not deleted here.
    auto* settings = new juce::DynamicObject();
    for (const auto& spec : zel::parameterSpecs)
        if (zel::ravuzMayChange (spec.id))
            if (const auto* value = processor.parameters.getRawParameterValue (spec.id))
                settings->setProperty (spec.id, static_cast<double> (value->load()));
    return juce::var (settings);
}

void RavuzPage::ask()
{
    // A second ask while a request is running is ignored; cancel first.
    if (service.isBusy())
        return;

    const auto text = prompt.getText().trim();
    if (text.isEmpty())
    {
        status.setText ("Describe the vocal sound first.", juce::dontSendNotification);
        if (prompt.isShowing())
            prompt.grabKeyboardFocus();
        return;
    }

    // The old plan, its links and Apply are cleared before any branch, so a refused or failed
    // start never leaves a stale plan applicable.
    pending = {};
    pendingApplied = false;
    applyButton.setEnabled (false);
    linkCount = 0;
    for (auto& link : links)
        link.setVisible (false);
    resized();

    // Offline rules answer at once on this thread, with no key and no timer involved.
    if (mode.getSelectedId() == 1)
    {
        // showPlan appends previousPrompt to the conversation, so it must be set before the plan
        // is shown.
        previousPrompt = text;
        showPlan (zel::offlineRavuz (text, currentSettings()));
        return;
    }

    // An empty key opens setup before the provider settings are validated; the key is passed to
    // the service and never stored in the config.
    const auto apiKey = key.getText().trim();
    if (apiKey.isEmpty())
    {
        status.setText ("Online AI needs your API key in API setup. Offline works without one.",
                        juce::dontSendNotification);
        showSetup (true);
        return;
    }

    previousPrompt = text;
    const auto config = providerConfig();
    juce::String error;
    if (! zel::validateRavuzConfig (config, error))
    {
        status.setText (error, juce::dontSendNotification);
        showSetup (true);
        return;
    }

    // The service writes the body from the ask and takes the song-key flag from
    // it. Only when it refuses is the body written here, to tell a request that
    // cannot be written (too long, or a model id no body may carry) from a start
    // the service turned down.
    const auto request = zel::RavuzAsk::make (text, context, currentSettings());
    const auto withResearch = research.getToggleState();
    // If the ask cannot be built, startRequest is never reached because of the short-circuit.
    if (request && service.startRequest (*request, withResearch, apiKey, config))
    {
        // Start time read by timerCallback for the elapsed count and the deadline.
        requestStarted = juce::Time::getMillisecondCounterHiRes();
        setBusy (true);
        status.setText ("Thinking / up to " + requestLimitText + " seconds", juce::dontSendNotification);
    }
    else if (! request || zel::ravuzRequest (*request, withResearch, config).isEmpty())
    {
        status.setText ("Request is too long or the model name is invalid. Shorten it and retry.",
                        juce::dontSendNotification);
    }
    else
    {
        status.setText ("Could not start. Check Connection and retry.", juce::dontSendNotification);
    }
}

// Nothing is written until Apply, so dropping the pending plan is all a cancel has to undo.
void RavuzPage::cancelRequest()
{
    service.cancel();
    pending = {};
    pendingApplied = false;
    status.setText ("Cancelled. Your settings are unchanged.", juce::dontSendNotification);
    setBusy (false);
}

// Polls the worker on each tick. A finished result is taken before the deadline check, so a plan
// that arrives on the limit tick is still shown. launcher.reap runs on every tick, even while
// idle.
void RavuzPage::timerCallback()
{
    launcher.reap();

    zel::RavuzPlan plan;
    if (service.takeResult (plan))
    {
        showPlan (std::move (plan));
        return;
    }

    if (! service.isBusy())
        return;

    // Truncated, so 29.9 s shows 29; the limit fires on the first tick whose truncated count
    // reaches it.
    const auto seconds = static_cast<int> ((juce::Time::getMillisecondCounterHiRes() - requestStarted) / 1000.0);
    status.setText ("Thinking / " + juce::String (seconds) + " / " + requestLimitText + " seconds",
                    juce::dontSendNotification);
    if (seconds >= requestLimitSeconds)
    {
        service.cancel();
        pending = {};
        pendingApplied = false;
        status.setText (requestLimitText + "-second limit reached. Retry or use offline suggestions.",
                        juce::dontSendNotification);
        setBusy (false);
    }
}

// Validation accepts a discrete value near a whole step without rounding it;
// the parameter rounds when it is written. Showing and applying the value the
// parameter will hold keeps what the user reviews equal to what Apply writes.
void RavuzPage::snapToParameters (zel::RavuzPlan& plan) const
{
    // For example, an integer control with range 0 to 10 and step 1 given 3.4 is snapped by its
    // range to 3. Ids with no parameter are left as they are; applyPlan rejects them.
    for (auto& change : plan.changes)
        if (auto* parameter = processor.parameters.getParameter (change.id))
            change.value = parameter->convertFrom0to1 (parameter->convertTo0to1 (change.value));
}

// Called with both offline and online results. Every value is snapped first, so the details, Apply
// and the stored plan all hold the same numbers.
void RavuzPage::showPlan (zel::RavuzPlan plan)
{
    snapToParameters (plan);
    pending = std::move (plan);
    pendingApplied = false;

    // An error plan updates neither the links nor the conversation context.
    if (pending.error.isNotEmpty())
    {
        details.setText (pending.error, true);
        status.setText ("No changes applied. Retry or use offline suggestions.", juce::dontSendNotification);
        setBusy (false);
        return;
    }

    // At most three sources get buttons; every source is still listed in the details text.
    linkCount = juce::jmin (static_cast<int> (links.size()), static_cast<int> (pending.sources.size()));
    for (int i = 0; i < linkCount; ++i)
    {
        auto& link = links[static_cast<size_t> (i)];
        const auto& source = pending.sources[static_cast<size_t> (i)];
        link.setButtonText (source.title);
        link.setAddress (source.url);
        link.setVisible (true);
    }

    details.setText (ravuz_text::planDetails (pending), true);
    details.moveCaretToTop (false);

    if (mode.getSelectedId() == 1)
        status.setText ("Offline suggestion / no web research", juce::dontSendNotification);
    else if (pending.researched)
        status.setText ("Online AI / web sources found", juce::dontSendNotification);
    else
        status.setText ("Online AI / no web sources returned", juce::dontSendNotification);

    // Each answered turn is appended; only the last maxContextCharacters are kept, so the oldest
    // turns drop off first.
    context = (context + "\nUser: " + previousPrompt + "\nRavuz: " + pending.summary + "\nQuestion: "
               + pending.question)
                  .getLastCharacters (zel::ravuzlimits::maxContextCharacters);

    setBusy (false);
    resized();
}

// The undo snapshot is replaced only after every write, so Undo restores just the most recent
// Apply.
bool RavuzPage::applyPlan (const zel::RavuzPlan& plan)
{
    if (! validPlan (plan))
    {
        status.setText ("Suggestion rejected: invalid or unavailable controls.", juce::dontSendNotification);
        return false;
    }

    // Every parameter is found before the first write, so a plan lands whole
    // or not at all.
    std::vector<juce::RangedAudioParameter*> targets;
    std::vector<zel::RavuzChange> snapshot;
    for (const auto& change : plan.changes)
    {
        auto* parameter = processor.parameters.getParameter (change.id);
        if (parameter == nullptr)
        {
            status.setText ("Not applied: no control " + change.id + ". Your settings are unchanged.",
                            juce::dontSendNotification);
            return false;
        }
        targets.push_back (parameter);
        // The snapshot is taken before any write, so an id named twice records its pre-Apply value
        // both times.
        snapshot.push_back ({ change.id, parameter->convertFrom0to1 (parameter->getValue()), {} });
    }

    for (size_t i = 0; i < targets.size(); ++i)
    {
        targets[i]->beginChangeGesture();
        // targets and plan.changes share one order, so index i pairs each parameter with its own
        // change.
        targets[i]->setValueNotifyingHost (targets[i]->convertTo0to1 (plan.changes[i].value));
        targets[i]->endChangeGesture();
    }

    undo = std::move (snapshot);
    undoButton.setEnabled (true);
    return true;
}

bool RavuzPage::undoPlan()
{
    if (undo.empty())
        return false;

    // Moving the snapshot out and clearing the member makes a second Undo return false.
    const auto snapshot = std::move (undo);
    undo.clear();

    juce::StringArray missing;
    for (const auto& entry : snapshot)
    {
        auto* parameter = processor.parameters.getParameter (entry.id);
        if (parameter == nullptr)
        {
            // A control that has disappeared is skipped and named in the status; the remaining
            // ones are still restored.
            missing.add (entry.id);
            continue;
        }
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (entry.value));
        parameter->endChangeGesture();
    }

    undoButton.setEnabled (false);
    if (missing.isEmpty())
        status.setText ("Restored the settings from before Apply.", juce::dontSendNotification);
    else
        status.setText ("Restored the settings from before Apply, except " + missing.joinIntoString (", ")
                            + ": no such control.",
                        juce::dontSendNotification);
    return true;
}
