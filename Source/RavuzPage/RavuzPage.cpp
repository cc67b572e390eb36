/*
 * Builds the assistant page as two views in one component: a setup view for choosing the provider,
 * key, model and custom endpoint, and an ask view for the prompt, the reply, Apply/Undo and source
 * links. The constructor wires every control; providerChanged resets the session and fills the
 * provider's defaults; showSetup records which view is wanted in connectionVisible and lays out
 * again, and resized derives every control's visibility and position from that flag, the provider
 * and linkCount. setBusy enables or disables the inputs while a request runs. The key lives only
 * in its editor and is cleared on provider change, endpoint edits and destruction.
 */
#include "RavuzPage/RavuzPage.h"

#include "RavuzLimits/RavuzLimits.h"
#include "RavuzPage/RavuzPageStyle.h"

using namespace ravuz_style;

namespace
{
// Order matters: the provider combo gives entry i the id i + 1, so id 1 is OpenAI and id 5 is
// Custom.
const zel::RavuzProvider providers[] = { zel::RavuzProvider::OpenAI, zel::RavuzProvider::Gemini,
                                         zel::RavuzProvider::Groq, zel::RavuzProvider::OpenRouter,
                                         zel::RavuzProvider::Custom };

zel::RavuzProvider providerForId (int id)
{
    // Clamping keeps any id in range: an id of 0 (nothing selected) becomes 1 and maps to OpenAI,
    // and id 4 maps to index 3, OpenRouter.
    return providers[juce::jlimit (1, 5, id) - 1];
}

// Text for the setup note under the provider row; Custom and any value outside the list share the
// last message.
juce::String providerNote (zel::RavuzProvider type)
{
    switch (type)
    {
        case zel::RavuzProvider::OpenAI:
            return "OpenAI API credits are separate from ChatGPT subscriptions. Add API billing if needed. "
                   "Web research requires a supported model.";
        case zel::RavuzProvider::Gemini:
            return "Google AI Studio offers limited free API access to selected models. Provider terms may allow "
                   "free-tier prompts to improve its products. Live research is unavailable here.";
        case zel::RavuzProvider::Groq:
            return "Groq offers a limited free developer tier. Model quotas vary; a free key does not mean unlimited "
                   "requests. Suggestions use model knowledge, without live research.";
        case zel::RavuzProvider::OpenRouter:
            return "OpenRouter's free router chooses an available free model. Daily limits and availability apply. "
                   "Suggestions use model knowledge, without live research.";
        case zel::RavuzProvider::Custom:
        default:
            return "Use a trusted service with an OpenAI-compatible chat completions API. Set its exact model and "
                   "HTTPS endpoint first, then paste its key. Suggestions have no live research.";
    }
}

// Common look for all five text editors on the page.
void styleEditor (juce::TextEditor& editor)
{
    editor.setColour (juce::TextEditor::backgroundColourId, background);
    editor.setColour (juce::TextEditor::textColourId, foreground);
    editor.setColour (juce::TextEditor::outlineColourId, line);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, green);
    editor.setFont (zel_style::face (14.0f));
    editor.setIndents (12, 8);
}

// Sets both the visible title and the component ID used to find the control.
void name (juce::Component& component, const juce::String& title, const juce::String& id)
{
    component.setName (title);
    component.setComponentID (id);
}
} // namespace

RavuzPage::RavuzPage (ZelVoxProcessor& p) : processor (p)
{
    setName ("Ravuz vocal assistant");
    setComponentID ("RavuzPage");

    for (auto* editor : { &prompt, &details, &key, &model, &endpoint })
    {
        addAndMakeVisible (*editor);
        styleEditor (*editor);
    }

    name (prompt, "Describe your vocal sound", "ravuz.prompt");
    prompt.setMultiLine (true, true);
    prompt.setReturnKeyStartsNewLine (true);
    // Two thousand characters stays under the service's 4000-character description limit, so
    // typing alone never makes an ask fail on length.
    prompt.setInputRestrictions (2000);
    prompt.setTextToShowWhenEmpty ("Try: Calveth-era grit, tight and dry. Or: warm, intimate vocals with a soft echo.",
                                   secondary);
    prompt.setTooltip ("Describe an artist, era or sound. Include your song key and scale if you want pitch targets "
                       "set. Reply to follow-up questions here.");

    name (details, "Ravuz suggestion and parameter changes", "ravuz.details");
    details.setMultiLine (true, true);
    details.setReadOnly (true);
    details.setScrollbarsShown (true);
    details.setText ("Describe the sound. Ravuz will suggest a starting point across your vocal chain.\n\n"
                     "Review the changes, Apply, and listen. Undo restores the settings from just before Apply.\n\n"
                     "Offline suggestions use local rules. Online AI interprets descriptions; web research is "
                     "available with supported OpenAI models.",
                     true);

    name (key, "Provider API key for this editor session", "ravuz.key");
    key.setPasswordCharacter (static_cast<juce::juce_wchar> (0x2022));
    // No longer than the service accepts, so a key is refused as it is pasted
    // rather than at every Ask.
    key.setInputRestrictions (zel::ravuzlimits::maxKeyCharacters);
    key.setTextToShowWhenEmpty ("Paste your provider's API key", secondary);
    key.setTooltip ("Kept in memory for this editor session. Never saved in your song or a preset. Sent only to the "
                    "selected provider when you press Ask. Changing provider or custom endpoint clears the key.");

    name (model, "AI model ID", "ravuz.model");
    // Model ids are limited to letters, digits and "-_.:/", and to the same length the limits
    // header allows, so a typed id cannot fail the configuration check on length.
    model.setInputRestrictions (zel::ravuzlimits::maxModelCharacters, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.:/");
    model.setTooltip ("Use the exact model ID offered by your provider. Defaults are starting points; free access and "
                      "model availability can change.");

    name (endpoint, "Custom HTTPS chat completions endpoint", "ravuz.endpoint");
    endpoint.setInputRestrictions (zel::ravuzlimits::maxEndpointCharacters);
    endpoint.setTextToShowWhenEmpty ("https://llm.example.com/v1/chat/completions", secondary);
    endpoint.setTooltip ("Full HTTPS OpenAI-compatible chat completions URL. Choose a provider you trust; the API key "
                         "and description go to this destination. No credentials, queries or fragments in the URL. "
                         "Editing clears the key.");
    // Any endpoint edit drops the key, pending plan and conversation, since the key and
    // description would otherwise go to a different destination than the one they were entered
    // for.
    endpoint.onTextChange = [this]
    {
        forgetSession();
        applyButton.setEnabled (false);
    };

    mode.addItem ("Offline suggestions", 1);
    mode.addItem ("Online AI", 2);
    // No notification here, so onChange does not run showSetup and setBusy before the other
    // controls exist.
    mode.setSelectedId (2, juce::dontSendNotification);
    name (mode, "Ravuz connection mode", "ravuz.mode");
    mode.setTooltip ("Offline uses local rules. Online requires a provider API key and is subject to that provider's "
                     "limits or charges.");
    addAndMakeVisible (mode);
    // Switching mode returns to the ask view and refreshes which controls are enabled, including
    // the research toggle that depends on the mode.
    mode.onChange = [this]
    {
        showSetup (mode.getSelectedId() == 2);
        setBusy (false);
    };

    for (int i = 0; i < 5; ++i)
        provider.addItem (zel::ravuzProviderName (providers[i]), i + 1);
    provider.setSelectedId (1, juce::dontSendNotification);
    name (provider, "AI provider", "ravuz.provider");
    provider.setTooltip ("Keys belong to their provider. Switching clears the previous key and conversation.");
    addAndMakeVisible (provider);
    provider.onChange = [this] { providerChanged(); };

    research.setButtonText ("Research the web");
    // Only an initial state: providerChanged at the end of the constructor sets it again from
    // whether the provider supports research.
    research.setToggleState (true, juce::dontSendNotification);
    research.setName ("Research artist reference online");
    research.setTooltip ("Supported OpenAI models may search for production references. Other providers give "
                         "suggestions without live research. Whole request limit: "
                         + juce::String (zel::ravuzlimits::deadlineSeconds) + " seconds. No vocal audio is sent.");
    addAndMakeVisible (research);

    connection.setButtonText ("API setup");

    for (auto* button : { &askButton, &cancelButton, &applyButton, &undoButton, &connection, &useAI, &skipSetup })
    {
        addAndMakeVisible (*button);
        button->setName (button->getButtonText());
        button->setWantsKeyboardFocus (true);
    }

    askButton.setComponentID ("ravuz.ask");
    applyButton.setComponentID ("ravuz.apply");
    undoButton.setComponentID ("ravuz.undo");
    useAI.setComponentID ("ravuz.useAI");
    skipSetup.setComponentID ("ravuz.offline");
    connection.setComponentID ("ravuz.connection");

    askButton.setTooltip ("Generate a proposed vocal chain. Nothing changes until Apply changes.");
    cancelButton.setTooltip ("Cancel this request and discard its answer.");
    applyButton.setTooltip ("Apply every validated suggested change to the listed controls.");
    undoButton.setTooltip ("Restore the controls changed by the last Apply, including any later manual edits to "
                           "those controls.");
    connection.setTooltip ("Open provider setup and session credentials. This does not make an online request.");
    useAI.setTooltip ("Finish setup locally. Your first online request happens only when you press Ask Ravuz.");
    skipSetup.setTooltip ("Use the vocal chain and offline suggestions without an API key or any online request.");

    askButton.onClick = [this] { ask(); };
    cancelButton.onClick = [this] { cancelRequest(); };
    // pendingApplied keeps a second click from applying the same plan twice; when applyPlan fails
    // nothing changes and the button stays as it was.
    applyButton.onClick = [this]
    {
        if (! pendingApplied && applyPlan (pending))
        {
            pendingApplied = true;
            status.setText ("Applied. Listen, adjust, or Undo.", juce::dontSendNotification);
            applyButton.setEnabled (false);
        }
    };
    undoButton.onClick = [this] { undoPlan(); };
    connection.onClick = [this] { showSetup (true); };
    // The mode is set without notification, so this handler does showSetup and setBusy itself, as
    // onChange would have done.
    skipSetup.onClick = [this]
    {
        mode.setSelectedId (1, juce::dontSendNotification);
        showSetup (false);
        setBusy (false);
        status.setText ("Offline suggestions / no API key needed", juce::dontSendNotification);
        if (onContinueOffline)
            onContinueOffline();
    };
    // Checks the configuration and key locally only; no request is made. The key's length needs no
    // test here because the editor already limits it.
    useAI.onClick = [this]
    {
        const auto config = providerConfig();
        juce::String error;
        if (! zel::validateRavuzConfig (config, error))
        {
            status.setText (error, juce::dontSendNotification);
            return;
        }

        const auto text = key.getText();
        if (text.trim().isEmpty() || text.containsAnyOf ("\r\n\t"))
        {
            status.setText ("Paste a valid API key, or Continue offline.", juce::dontSendNotification);
            return;
        }

        mode.setSelectedId (2, juce::dontSendNotification);
        showSetup (false);
        setBusy (false);
        status.setText ("Ready to ask " + zel::ravuzProviderName (config.provider) + " / key not yet verified",
                        juce::dontSendNotification);
    };

    for (auto* caption : { &status, &privacy, &keyLabel, &modelLabel, &providerLabel, &endpointLabel, &welcomeTitle,
                           &setupGuide, &setupNote })
    {
        addAndMakeVisible (*caption);
        caption->setMinimumHorizontalScale (1.0f);
        caption->setJustificationType (juce::Justification::topLeft);
    }

    label (status, "Choose a provider, add your key, or Continue offline.");
    label (privacy, "Keys stay in memory for this editor session. Your voice stays local.");
    label (keyLabel, "Your API key / session only");
    label (modelLabel, "Model ID");
    label (providerLabel, "AI provider");
    label (endpointLabel, "Full HTTPS chat completions URL / set this before pasting your key");
    label (welcomeTitle, "Hi, I'm Ravuz. Let's connect your AI.");
    zel_style::setLabelFont (welcomeTitle, zel_style::face (23.0f, true));
    welcomeTitle.setColour (juce::Label::textColourId, foreground);
    welcomeTitle.setComponentID ("ravuz.welcome");
    label (setupGuide, "1. Choose a provider below.\n2. Open its official dashboard and create an API key.\n"
                       "3. Paste the key, check the model, then Use online AI.");
    zel_style::setLabelFont (setupGuide, zel_style::face (13.0f));
    // Left empty; providerChanged fills it with the provider's note.
    label (setupNote, {});
    zel_style::setLabelFont (setupNote, zel_style::face (12.0f));

    name (getKey, "Open official provider API key dashboard", "ravuz.getKey");
    getKey.setButtonText ("Get an API key");
    getKey.setColour (juce::HyperlinkButton::textColourId, green);
    getKey.setFont (zel_style::face (13.0f), false, juce::Justification::centredLeft);
    addAndMakeVisible (getKey);

    // Links are added hidden; resized shows only the first linkCount of them in the ask view.
    for (auto& link : links)
    {
        addChildComponent (link);
        link.setColour (juce::HyperlinkButton::textColourId, green);
        link.setFont (zel_style::face (12.0f), false, juce::Justification::centredLeft);
    }

    // Fills the model, key link, note and research toggle for the first provider and opens the
    // page on the setup view.
    providerChanged();
    setBusy (false);
    undoButton.setEnabled (false);
    // Ten ticks per second drive the page's timer callback.
    startTimerHz (10);
}

RavuzPage::~RavuzPage()
{
    // The timer stops first so no callback runs during teardown; cancel waits for the worker
    // before the key editor is cleared.
    stopTimer();
    service.cancel();
    key.clear();
}

// Clears everything tied to the current provider and destination: key, proposed plan, its applied
// flag and the conversation.
void RavuzPage::forgetSession()
{
    key.clear();
    pending = {};
    pendingApplied = false;
    context.clear();
}

// Read afresh from the controls on each call, with model and endpoint trimmed, so it always
// reflects what is on screen.
zel::RavuzProviderConfig RavuzPage::providerConfig() const
{
    zel::RavuzProviderConfig config;
    config.provider = providerForId (provider.getSelectedId());
    config.model = model.getText().trim();
    config.endpoint = endpoint.getText().trim();
    return config;
}

void RavuzPage::providerChanged()
{
    forgetSession();
    applyButton.setEnabled (false);

    const auto type = providerForId (provider.getSelectedId());
    // Passing false sends no change message, so the endpoint's onTextChange does not run
    // forgetSession a second time.
    endpoint.setText ({}, false);
    model.setText (zel::ravuzDefaultModel (type), false);
    getKey.setAddress (zel::ravuzKeyURL (type));
    label (setupNote, providerNote (type));
    // Research starts on exactly for providers that support it.
    research.setToggleState (zel::ravuzSupportsResearch (type), juce::dontSendNotification);
    status.setText ("Choose a provider, add your key, or Continue offline.", juce::dontSendNotification);

    showSetup (true);
    setBusy (false);
}

// connectionVisible is what resized reads; the privacy text depends on the view and, in the ask
// view, on the mode.
void RavuzPage::showSetup (bool show)
{
    connectionVisible = show;
    if (show)
        label (privacy, "Your key stays in memory for this editor session. No key is saved in songs or presets. "
                        "Your voice stays local.");
    else if (mode.getSelectedId() == 1)
        label (privacy, "Offline rules. No API key needed. Your voice stays local.");
    else
        label (privacy, "Only your description and settings go to the selected provider. Your voice stays local.");

    // Called directly because visibility is decided in resized, and the page's size has not
    // changed.
    resized();
    repaint();
}

bool RavuzPage::canApply() const
{
    // A plan can be applied once, and only when it passes validPlan.
    return ! pendingApplied && validPlan (pending);
}

void RavuzPage::setBusy (bool busy)
{
    // Every input that could change the request or its destination is locked while a request runs.
    for (juce::Component* control : std::initializer_list<juce::Component*> {
             &askButton, &mode, &provider, &key, &model, &endpoint, &connection, &useAI, &skipSetup })
        control->setEnabled (! busy);

    // Research is offered only when idle, in online mode and for a provider that supports it.
    research.setEnabled (! busy && mode.getSelectedId() == 2
                         && zel::ravuzSupportsResearch (providerConfig().provider));
    cancelButton.setVisible (busy);
    applyButton.setEnabled (! busy && canApply());
}

// Fixed pixel layout: a 220-pixel left column for the artwork, privacy note and mode controls, and
// the main area starting at x = 230.
void RavuzPage::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    const bool setup = connectionVisible;
    const bool custom = providerConfig().provider == zel::RavuzProvider::Custom;

    for (auto* c : std::initializer_list<juce::Component*> { &welcomeTitle, &setupGuide, &setupNote, &provider,
                                                             &providerLabel, &key, &keyLabel, &model, &modelLabel,
                                                             &useAI, &skipSetup })
        c->setVisible (setup);
    // The endpoint field appears only for Custom, and the key link only for the others.
    endpoint.setVisible (setup && custom);
    endpointLabel.setVisible (setup && custom);
    getKey.setVisible (setup && ! custom);
    for (auto* c : std::initializer_list<juce::Component*> { &prompt, &details, &askButton, &applyButton,
                                                             &undoButton, &mode, &research, &connection })
        c->setVisible (! setup);

    if (setup)
    {
        // The setup view hides Cancel and every link whatever the request state.
        cancelButton.setVisible (false);
        for (auto& link : links)
            link.setVisible (false);

        privacy.setBounds (0, 202, 220, 110);
        welcomeTitle.setBounds (230, 0, w - 230, 31);
        setupGuide.setBounds (230, 38, w - 230, 61);
        providerLabel.setBounds (230, 107, 200, 18);
        provider.setBounds (230, 130, 210, 32);
        getKey.setBounds (458, 130, 180, 32);
        modelLabel.setBounds (w - 236, 107, 236, 18);
        model.setBounds (w - 236, 130, 236, 32);
        keyLabel.setBounds (230, 175, w - 230, 18);
        key.setBounds (230, 197, w - 230, 32);
        endpointLabel.setBounds (230, 240, w - 230, 18);
        endpoint.setBounds (230, 260, w - 230, 32);
        // With the endpoint shown, the note moves below it (y 300); otherwise it takes the
        // endpoint's place at y 244.
        setupNote.setBounds (custom ? juce::Rectangle<int> (230, 300, w - 230, 34)
                                    : juce::Rectangle<int> (230, 244, w - 230, 61));
        useAI.setBounds (230, h - 35, 150, 32);
        skipSetup.setBounds (394, h - 35, 150, 32);
        status.setBounds (560, h - 37, w - 560, 37);
        return;
    }

    // Cancel is shown only while the service reports a running request.
    cancelButton.setVisible (service.isBusy());
    for (int i = 0; i < static_cast<int> (links.size()); ++i)
        links[static_cast<size_t> (i)].setVisible (i < linkCount);

    privacy.setBounds (0, 291, 220, 70);
    status.setBounds (230, 115, w - 230, 23);
    mode.setBounds (0, 186, 210, 30);
    research.setBounds (0, 220, 220, 28);
    connection.setBounds (0, 254, 110, 28);
    prompt.setBounds (230, 0, w - 230, 68);
    askButton.setBounds (230, 78, 130, 32);
    cancelButton.setBounds (370, 78, 84, 32);
    applyButton.setBounds (w - 238, 78, 148, 32);
    undoButton.setBounds (w - 80, 78, 80, 32);
    // The reply box gives up 19 pixels per link but never shrinks below 50: with h = 400 and three
    // links it is 400 - 145 - 57 = 198 pixels tall.
    details.setBounds (230, 145, w - 230, juce::jmax (50, h - 145 - 19 * linkCount));
    for (int i = 0; i < linkCount; ++i)
        links[static_cast<size_t> (i)].setBounds (230, h - 19 * (linkCount - i), w - 230, 19);
}

// Draws the page's artwork in the left column: a leaf outline filled with a grid of 0 and 1
// digits, a stem stroked across it and a tagline below.
void RavuzPage::paint (juce::Graphics& g)
{
    juce::Path leaf;
    leaf.startNewSubPath (34.0f, 144.0f);
    leaf.cubicTo (1.0f, 62.0f, 53.0f, 3.0f, 172.0f, 2.0f);
    leaf.cubicTo (193.0f, 102.0f, 140.0f, 159.0f, 34.0f, 144.0f);
    leaf.closeSubPath();

    g.setFont (zel_style::measurementFace (12.0f));
    for (int row = 0; row < 13; ++row)
    {
        // Alpha fades down the rows: row 0 is fully opaque and row 12 gets 0.5 + 0.5 × (1 -
        // 12/13), about 0.54.
        g.setColour (green.withAlpha (0.5f + 0.5f * (1.0f - static_cast<float> (row) / 13.0f)));
        for (int col = 0; col < 20; ++col)
        {
            const auto x = 9.0f + 8.5f * static_cast<float> (col);
            const auto y = 7.0f + 11.0f * static_cast<float> (row);
            // Only grid points inside the leaf outline get a digit.
            if (! leaf.contains (x, y))
                continue;
            // A fixed pattern with residues 0 and 1 giving "1": row 0, col 0 gives 0, so "1"; row
            // 0, col 1 gives 7 % 5 = 2, so "0".
            const auto digit = (17 * row + 7 * col) % 5 <= 1 ? "1" : "0";
            g.drawText (digit, juce::Rectangle<int> (static_cast<int> (x), static_cast<int> (y), 9, 12),
                        juce::Justification::centred, false);
        }
    }

    juce::Path stem;
    stem.startNewSubPath (24.0f, 158.0f);
    stem.quadraticTo (76.0f, 97.0f, 151.0f, 26.0f);
    g.setColour (green);
    g.strokePath (stem, juce::PathStrokeType (1.2f));

    g.setColour (foreground);
    g.setFont (zel_style::face (22.0f, true));
    // One line under the leaf, shrunk to no less than 85% width if it does not fit.
    g.drawFittedText ("Your sound, steeped.", juce::Rectangle<int> (0, 155, 224, 27),
                      juce::Justification::centredLeft, 1, 0.85f);
}
