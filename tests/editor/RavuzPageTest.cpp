// The assistant page in its own window: layout of both views, provider setup,
// the configuration check, and the offline cycle of asking, showing, applying
// and undoing.

#include "RavuzPageRig.h"

#include "Parameters/ParameterTable.h"
#include "Ravuz/OfflineRavuz.h"

#include <gtest/gtest.h>

namespace
{
using zeltest::RavuzPageRig;

// Shorthand for the expected bounds in the layout tables.
juce::Rectangle<int> box (int x, int y, int w, int h) { return { x, y, w, h }; }

// Linear search of the parameter table by ID. On a miss it records a failure and returns the first
// row, so callers still get a valid reference. This relies on the table being non-empty.
const zel::ParameterSpec& row (const juce::String& id)
{
    for (const auto& spec : zel::parameterSpecs)
        if (id == spec.id)
            return spec;
    ADD_FAILURE() << "no row " << id;
    return zel::parameterSpecs[0];
}

// Each test gets a new rig, so page, processor and parameter state never carry over from one test
// to the next.
class RavuzPageTest : public ::testing::Test
{
protected:
    RavuzPageRig rig;
};

TEST_F (RavuzPageTest, StartsInTheSetupViewWithOpenAI)
{
    EXPECT_EQ (rig.page().getName(), "Ravuz vocal assistant");
    EXPECT_EQ (rig.page().getComponentID(), "RavuzPage");
    // Mode ID 2 is the online choice and ID 1 the offline one, as the Continue offline test shows,
    // and provider ID 1 is OpenAI.
    EXPECT_EQ (rig.mode().getSelectedId(), 2);
    EXPECT_EQ (rig.provider().getSelectedId(), 1);
    EXPECT_EQ (rig.editor ("ravuz.model").getText(), zel::ravuzDefaultModel (zel::RavuzProvider::OpenAI));
    EXPECT_TRUE (rig.research().getToggleState());
    EXPECT_EQ (rig.research().getTooltip(),
               "Supported OpenAI models may search for production references. Other providers give suggestions "
               "without live research. Whole request limit: 30 seconds. No vocal audio is sent.");
    EXPECT_EQ (rig.statusText(), "Choose a provider, add your key, or Continue offline.");
    EXPECT_EQ (rig.privacyText(), "Your key stays in memory for this editor session. No key is saved in songs or "
                                  "presets. Your voice stays local.");
    EXPECT_FALSE (rig.button ("ravuz.undo").isEnabled());
    EXPECT_FALSE (rig.button ("ravuz.apply").isEnabled());
    EXPECT_FALSE (rig.cancel().isVisible());
    EXPECT_TRUE (rig.editor ("ravuz.key").isVisible());
    EXPECT_FALSE (rig.editor ("ravuz.prompt").isVisible());
    // Writes an image for visual inspection; it asserts nothing.
    rig.snapshot ("ravuz-setup");
}

TEST_F (RavuzPageTest, BothViewsPlaceTheirWidgetsAtDesignSize)
{
    // At 1060 x 374, w - 230 = 830.
    const struct
    {
        const char* id;
        juce::Rectangle<int> bounds;
    } setup[] = {
        { "ravuz.welcome", box (230, 0, 830, 31) },
        { "ravuz.provider", box (230, 130, 210, 32) },
        { "ravuz.getKey", box (458, 130, 180, 32) },
        { "ravuz.model", box (824, 130, 236, 32) },
        { "ravuz.key", box (230, 197, 830, 32) },
        { "ravuz.useAI", box (230, 339, 150, 32) },
        { "ravuz.offline", box (394, 339, 150, 32) },
    }, main[] = {
        { "ravuz.prompt", box (230, 0, 830, 68) },
        { "ravuz.ask", box (230, 78, 130, 32) },
        { "ravuz.apply", box (822, 78, 148, 32) },
        { "ravuz.undo", box (980, 78, 80, 32) },
        { "ravuz.mode", box (0, 186, 210, 30) },
        { "ravuz.connection", box (0, 254, 110, 28) },
        { "ravuz.details", box (230, 145, 830, 229) },
    };

    // Widgets in the left column sit at x 0, and content starts at x 230 and runs to the right
    // edge. For example, the model box at x 824 with width 236 ends at 1060, and the details box
    // at y 145 with height 229 ends at 374. In the main view Undo ends at 980 + 80 = 1060, 10
    // pixels after Apply's right edge at 822 + 148 = 970.
    for (const auto& c : setup)
    {
        SCOPED_TRACE (c.id);
        EXPECT_TRUE (rig.component (c.id).isVisible());
        EXPECT_EQ (rig.component (c.id).getBounds(), c.bounds);
    }
    EXPECT_EQ (rig.status().getBounds(), box (560, 337, 500, 37));
    EXPECT_EQ (rig.privacy().getBounds(), box (0, 202, 220, 110));
    EXPECT_EQ (rig.setupNote().getBounds(), box (230, 244, 830, 61));

    // Continue offline is what switches the page from the setup view to the main view here.
    rig.click (rig.button ("ravuz.offline"));
    for (const auto& c : main)
    {
        SCOPED_TRACE (c.id);
        EXPECT_TRUE (rig.component (c.id).isVisible());
        EXPECT_EQ (rig.component (c.id).getBounds(), c.bounds);
    }
    // Each setup widget must be hidden once the main view is showing, not just covered by it.
    for (const auto& c : setup)
        EXPECT_FALSE (rig.component (c.id).isVisible()) << c.id;
    EXPECT_EQ (rig.status().getBounds(), box (230, 115, 830, 23));
    EXPECT_EQ (rig.privacy().getBounds(), box (0, 291, 220, 70));
    EXPECT_EQ (rig.research().getBounds(), box (0, 220, 220, 28));
    EXPECT_FALSE (rig.cancel().isVisible());
    rig.snapshot ("ravuz-empty");

    // Three source links take the bottom 19 pixels each; the details box the rest.
    zel::RavuzPlan plan;
    plan.summary = "Sourced.";
    for (int i = 0; i < 5; ++i)
        plan.sources.push_back ({ "Source " + juce::String (i + 1), "https://src.example/" + juce::String (i + 1) });
    rig.showPlan (plan);
    // Three 19-pixel links take 57 pixels, so they start at 374 - 57 = 317 and the details box
    // shrinks from 229 to 317 - 145 = 172. Only three links are shown for the five sources, but
    // the details text still lists all five.
    EXPECT_EQ (rig.component ("ravuz.details").getBounds(), box (230, 145, 830, 172));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (rig.link (i).isVisible());
        // For i = 0, 1, 2 the tops are 317, 336 and 355, and the last link ends exactly at 374.
        EXPECT_EQ (rig.link (i).getBounds(), box (230, 317 + 19 * i, 830, 19));
        EXPECT_EQ (rig.link (i).getTooltip(), "https://src.example/" + juce::String (i + 1));
    }
    EXPECT_TRUE (rig.detailsText().startsWith ("Sourced.\n\nSOURCES\nSource 1\nhttps://src.example/1\n"));
    EXPECT_TRUE (rig.detailsText().contains ("Source 5\nhttps://src.example/5\n"));
    rig.snapshot ("ravuz-sources");

    // The setup view hides the links; the main view brings them back.
    rig.click (rig.button ("ravuz.connection"));
    EXPECT_FALSE (rig.link (0).isVisible());
    rig.click (rig.button ("ravuz.offline"));
    EXPECT_TRUE (rig.link (2).isVisible());
}

// The cases run in order from OpenAI, the starting provider, and end back on it after Custom, so
// every selection is a real change that fires the reset.
TEST_F (RavuzPageTest, ProviderChangesSetModelEndpointResearchAndLink)
{
    const struct
    {
        int id;
        zel::RavuzProvider type;
        bool research;
        bool endpointShown;
    } cases[] = {
        { 2, zel::RavuzProvider::Gemini, false, false },
        { 3, zel::RavuzProvider::Groq, false, false },
        { 4, zel::RavuzProvider::OpenRouter, false, false },
        { 5, zel::RavuzProvider::Custom, false, true },
        { 1, zel::RavuzProvider::OpenAI, true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (zel::ravuzProviderName (c.type));
        // Setting the text without a notification fills the boxes without running the page's
        // change callbacks, so only the provider switch can clear them.
        rig.editor ("ravuz.key").setText ("sk-secret", false);
        rig.editor ("ravuz.endpoint").setText ("https://old.example/v1/chat/completions", false);
        rig.selectProvider (c.id);

        EXPECT_EQ (rig.editor ("ravuz.key").getText(), "");
        EXPECT_EQ (rig.editor ("ravuz.endpoint").getText(), "");
        EXPECT_EQ (rig.editor ("ravuz.model").getText(), zel::ravuzDefaultModel (c.type));
        EXPECT_EQ (rig.research().getToggleState(), c.research);
        EXPECT_EQ (rig.editor ("ravuz.endpoint").isVisible(), c.endpointShown);
        EXPECT_EQ (rig.component ("ravuz.getKey").isVisible(), ! c.endpointShown);
        EXPECT_EQ (rig.keyLink().getAddress(), zel::ravuzKeyURL (c.type));
        // With the endpoint box shown, the note moves down and shrinks from y 244 to 305 into y
        // 300 to 334.
        EXPECT_EQ (rig.setupNote().getBounds(), c.endpointShown ? box (230, 300, 830, 34) : box (230, 244, 830, 61));
        EXPECT_TRUE (rig.setupNote().getText().isNotEmpty());
        EXPECT_EQ (rig.statusText(), "Choose a provider, add your key, or Continue offline.");
        EXPECT_TRUE (rig.context().isEmpty());

        // Research is only offered where the provider has it, in online mode.
        rig.click (rig.button ("ravuz.offline"));
        EXPECT_FALSE (rig.research().isEnabled());
        // After offline mode disables research, choosing online mode enables it again only for the
        // provider whose case allows research.
        rig.selectMode (2);
        EXPECT_EQ (rig.research().isEnabled(), c.research);
    }
}

TEST_F (RavuzPageTest, UseOnlineAIChecksConfigurationAndKeyWithoutTheNetwork)
{
    // Each case names the failure its settings should cause and says whether the page should move
    // to the main view.
    const struct
    {
        const char* what;
        int providerId;
        const char* modelText;
        const char* endpointText;
        const char* keyText;
        juce::String status;
        bool toMainView;
    } cases[] = {
        { "spaces only", 1, nullptr, nullptr, "   ", "Paste a valid API key, or Continue offline.", false },
        { "tab inside", 1, nullptr, nullptr, "sk-a\tb", "Paste a valid API key, or Continue offline.", false },
        { "trailing line feed", 1, nullptr, nullptr, "sk-ab\n", "Paste a valid API key, or Continue offline.", false },
        { "empty model", 1, "", nullptr, "sk-ab", "Enter a valid model ID (up to 100 characters).", false },
        { "plain http endpoint", 5, "m", "http://llm.example/v1/chat/completions", "sk-ab",
          "Use a full HTTPS endpoint with no credentials, key, query or fragment.", false },
        { "endpoint with a query", 5, "m", "https://llm.example/v1/chat/completions?key=1", "sk-ab",
          "Use a full HTTPS endpoint with no credentials, key, query or fragment.", false },
        { "OpenAI ready", 1, nullptr, nullptr, "sk-ab", "Ready to ask OpenAI / key not yet verified", true },
        { "Custom ready", 5, "m", "https://llm.example/v1/chat/completions", "sk-ab",
          "Ready to ask " + zel::ravuzProviderName (zel::RavuzProvider::Custom) + " / key not yet verified", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.openSetup();
        // Selecting another provider first makes the second selection a real change, so key,
        // endpoint and model are reset to that provider's defaults before the case sets its own
        // values. A null model or endpoint keeps the default.
        rig.selectProvider (c.providerId == 1 ? 2 : 1);
        rig.selectProvider (c.providerId);
        if (c.modelText != nullptr)
            rig.type (rig.editor ("ravuz.model"), c.modelText);
        if (c.endpointText != nullptr)
            rig.type (rig.editor ("ravuz.endpoint"), c.endpointText);
        // A single-line box drops line breaks as they are typed; a key can
        // still arrive with one when set as a whole.
        rig.editor ("ravuz.key").setText (c.keyText, true);
        // Passing true sends the change message, which TextEditor posts, so the loop is pumped
        // before Use online AI is clicked.
        probe::pump (50);

        rig.click (rig.button ("ravuz.useAI"));
        EXPECT_EQ (rig.statusText(), c.status);
        EXPECT_EQ (rig.editor ("ravuz.prompt").isVisible(), c.toMainView);
        // Whether the check passes or fails, the mode stays online.
        EXPECT_EQ (rig.mode().getSelectedId(), 2);
    }
}

TEST_F (RavuzPageTest, EditingTheEndpointClearsTheKeyAndDisablesApply)
{
    rig.selectProvider (5);
    rig.type (rig.editor ("ravuz.key"), "sk-secret");
    rig.type (rig.editor ("ravuz.endpoint"), "https://llm.example/v1/chat/completions");
    EXPECT_EQ (rig.editor ("ravuz.key").getText(), "");

    // An applicable plan on show loses Apply when the endpoint changes.
    rig.click (rig.button ("ravuz.offline"));
    rig.askOffline ("no autotune");
    EXPECT_TRUE (rig.button ("ravuz.apply").isEnabled());
    // This endpoint change comes with a notification, so the page's change handling runs, as it
    // would while the user types.
    rig.editor ("ravuz.endpoint").setText ("https://other.example/v1/chat/completions", true);
    probe::pump();
    // The plan on show loses Apply, and the conversation memory is cleared with it.
    EXPECT_FALSE (rig.button ("ravuz.apply").isEnabled());
    EXPECT_TRUE (rig.context().isEmpty());
}

TEST_F (RavuzPageTest, TextBoxesStopAtTheirLimits)
{
    // Each limit is the most characters the box keeps. The key and model boxes come after the
    // prompt, so the setup view is still open for the click at the end.
    const struct
    {
        const char* id;
        int limit;
    } cases[] = {
        { "ravuz.prompt", 2000 },
        { "ravuz.key", 500 }, // what the request service accepts
        { "ravuz.model", 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto& box = rig.editor (c.id);
        if (box.getComponentID() == "ravuz.prompt")
            rig.click (rig.button ("ravuz.offline"));
        else
            rig.openSetup();
        box.clear();
        // Twelve characters past the limit are inserted, for example 2012 into the prompt, and
        // exactly the limit must remain.
        box.insertTextAtCaret (juce::String::repeatedString ("a", c.limit + 12));
        EXPECT_EQ (box.getText().length(), c.limit);
    }

    // A key of the longest accepted length gets through "Use online AI".
    rig.click (rig.button ("ravuz.useAI"));
    EXPECT_EQ (rig.statusText(), "Ready to ask OpenAI / key not yet verified");
}

TEST_F (RavuzPageTest, ContinueOfflineSwitchesModeAndCallsBack)
{
    int calls = 0;
    // The callback counts how often Continue offline reaches the owner.
    rig.page().onContinueOffline = [&calls] { ++calls; };
    rig.click (rig.button ("ravuz.offline"));
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (rig.mode().getSelectedId(), 1);
    EXPECT_EQ (rig.statusText(), "Offline suggestions / no API key needed");
    EXPECT_EQ (rig.privacyText(), "Offline rules. No API key needed. Your voice stays local.");
    EXPECT_FALSE (rig.research().isEnabled());

    // With no callback set, Continue offline must still switch the mode.
    rig.page().onContinueOffline = nullptr;
    rig.click (rig.button ("ravuz.connection"));
    rig.click (rig.button ("ravuz.offline"));
    EXPECT_EQ (rig.mode().getSelectedId(), 1);
}

TEST_F (RavuzPageTest, OfflineAskShowsThePlanAppliesAndUndoesOnce)
{
    rig.click (rig.button ("ravuz.offline"));

    // Spaces only change nothing.
    rig.type (rig.editor ("ravuz.prompt"), "   ");
    rig.click (rig.button ("ravuz.ask"));
    EXPECT_EQ (rig.statusText(), "Describe the vocal sound first.");
    EXPECT_FALSE (rig.button ("ravuz.apply").isEnabled());

    // Computing the plan from the same offline rules and current settings before asking gives the
    // exact plan the page should show. The count of 8 pins down the gesture counts checked later.
    const auto expected = zel::offlineRavuz ("no autotune", rig.page().currentSettings());
    ASSERT_TRUE (expected.error.isEmpty());
    ASSERT_EQ (expected.changes.size(), 8u);

    rig.askOffline ("no autotune");
    EXPECT_EQ (rig.statusText(), "Offline suggestion / no web research");
    const auto text = rig.detailsText();
    EXPECT_TRUE (text.startsWith (expected.summary + "\n\nPROPOSED CHANGES / 8\n"));
    EXPECT_TRUE (text.contains ("Compressor attack   10 ms\n"));
    EXPECT_TRUE (text.contains ("ZelTune enabled   Off\n"));
    EXPECT_TRUE (rig.button ("ravuz.apply").isEnabled());
    EXPECT_FALSE (rig.button ("ravuz.undo").isEnabled());
    // The memory records the user's words and the summary as one turn, followed by the question
    // label.
    EXPECT_TRUE (rig.context().endsWith ("\nUser: no autotune\nRavuz: " + expected.summary + "\nQuestion: "));

    std::vector<float> before;
    for (const auto& change : expected.changes)
        before.push_back (rig.raw (change.id));

    // Made after asking, so only the gestures of Apply are counted: one begin and one end for each
    // of the 8 changes.
    auto gestures = rig.countGestures();
    rig.click (rig.button ("ravuz.apply"));
    EXPECT_EQ (rig.statusText(), "Applied. Listen, adjust, or Undo.");
    for (const auto& change : expected.changes)
        EXPECT_FLOAT_EQ (rig.raw (change.id), change.value) << change.id;
    EXPECT_EQ (gestures->totalBegins(), 8);
    EXPECT_EQ (gestures->totalEnds(), 8);
    EXPECT_FALSE (rig.button ("ravuz.apply").isEnabled());
    EXPECT_TRUE (rig.button ("ravuz.undo").isEnabled());

    // A manual edit after Apply is undone as well.
    rig.setRaw (expected.changes[0].id, row (expected.changes[0].id).maximum);

    // A new counter leaves out the manual edit's own gesture, so the counts below belong to Undo
    // alone.
    gestures = rig.countGestures();
    rig.click (rig.button ("ravuz.undo"));
    EXPECT_EQ (rig.statusText(), "Restored the settings from before Apply.");
    for (size_t i = 0; i < expected.changes.size(); ++i)
        EXPECT_FLOAT_EQ (rig.raw (expected.changes[i].id), before[i]) << expected.changes[i].id;
    EXPECT_EQ (gestures->totalBegins(), 8);
    EXPECT_EQ (gestures->totalEnds(), 8);
    EXPECT_FALSE (rig.button ("ravuz.undo").isEnabled());

    // A second Undo does nothing.
    EXPECT_FALSE (rig.page().undoPlan());
    EXPECT_EQ (gestures->totalBegins(), 8);
    rig.snapshot ("ravuz-plan");
}

TEST_F (RavuzPageTest, AnAppliedPlanCannotBeAppliedAgainSoUndoKeepsTheOriginal)
{
    rig.click (rig.button ("ravuz.offline"));
    rig.setRaw ("tune.enabled", 1.0f);
    rig.askOffline ("no autotune");
    // The plan switches tune.enabled off, so the value held before Apply is the 1 set just above.
    const auto before = rig.raw ("tune.enabled");

    rig.click (rig.button ("ravuz.apply"));
    ASSERT_EQ (rig.raw ("tune.enabled"), 0.0f);

    // Every path that used to re-enable Apply for the plan on show.
    rig.selectMode (2);
    rig.click (rig.button ("ravuz.offline"));
    rig.selectMode (1);
    EXPECT_FALSE (rig.button ("ravuz.apply").isEnabled());
    rig.click (rig.button ("ravuz.apply")); // a disabled button ignores the click
    rig.setBusy (false);
    EXPECT_FALSE (rig.button ("ravuz.apply").isEnabled());

    rig.click (rig.button ("ravuz.undo"));
    // Because nothing applied the plan a second time, Undo still holds the value from before the
    // first Apply.
    EXPECT_EQ (rig.raw ("tune.enabled"), before);

    // A new plan may be applied again.
    rig.askOffline ("no autotune");
    EXPECT_TRUE (rig.button ("ravuz.apply").isEnabled());
}

TEST_F (RavuzPageTest, WhatIsShownIsWhatApplyWrites)
{
    // Each case proposes a raw value, the text the details should show for it, and the value Apply
    // must store. A choice value is an index: 3 shows as 4:1 and 1 as 2:1.
    const struct
    {
        const char* id;
        float proposed;
        const char* shown;
        float stored;
    } cases[] = {
        { "comp.ratio", 2.99995f, "4:1", 3.0f },        // a choice within validation's tolerance
        { "tune.enabled", 0.5f, "On", 1.0f },           // a switch exactly between
        { "eq.b1.q", 0.7071f, "0.707", 0.707f },        // step 0.001
        { "drive.bias", 0.004f, "0.004", 0.004f },
        { "comp.release", 110.004f, "110.00 ms", 110.0f }, // step 0.01
        { "deess.frequency", 6500.00005f, "6500 Hz", 6500.0f },
        { "comp.ratio", 1.0f, "2:1", 1.0f },
    };

    rig.click (rig.button ("ravuz.offline"));
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        zel::RavuzPlan plan;
        plan.summary = "Table.";
        plan.changes.push_back ({ c.id, c.proposed, "Check." });
        // Each case shows a fresh one-change plan, which makes Apply available again even though
        // the case before it was applied.
        rig.showPlan (plan);
        EXPECT_TRUE (rig.detailsText().contains (row (c.id).name + juce::String ("   ") + c.shown + "\n"))
            << rig.detailsText();

        rig.click (rig.button ("ravuz.apply"));
        // For example, 110.004 ms at a step of 0.01 shows as 110.00 ms and is stored as 110.0, so
        // the text and the stored value agree.
        EXPECT_NEAR (rig.raw (c.id), c.stored, 1.0e-5f);
    }
}

TEST_F (RavuzPageTest, QuestionsErrorsAndRejectedPlansAreSaid)
{
    rig.click (rig.button ("ravuz.offline"));

    // A vague prompt gives a question instead of changes, so there is nothing to apply.
    rig.askOffline ("hmm");
    EXPECT_TRUE (rig.detailsText().contains ("\n\nRAVUZ ASKS\n"));
    EXPECT_TRUE (rig.detailsText().endsWith ("\nReply in the description box, then Ask Ravuz again."));
    EXPECT_FALSE (rig.button ("ravuz.apply").isEnabled());
    // Each turn in the memory begins with a line feed, even the first.
    EXPECT_TRUE (rig.context().startsWith ("\nUser: hmm\nRavuz: "));

    // Sources follow the changes' blank line, or a blank line of their own.
    zel::RavuzPlan sourced;
    sourced.summary = "Sourced.";
    sourced.question = "Which era?";
    sourced.sources.push_back ({ "Era", "https://era.example/" });
    rig.showPlan (sourced);
    EXPECT_TRUE (rig.detailsText().endsWith ("Ask Ravuz again.\n\nSOURCES\nEra\nhttps://era.example/\n"));
    sourced.changes.push_back ({ "mix", 50.0f, "Half." });
    rig.showPlan (sourced);
    EXPECT_TRUE (rig.detailsText().endsWith ("Global mix   50.00 %\nHalf.\n\nSOURCES\nEra\nhttps://era.example/\n"));

    zel::RavuzPlan failed;
    failed.error = "Ravuz returned invalid JSON.";
    rig.showPlan (failed);
    // An error replaces the whole details text.
    EXPECT_EQ (rig.detailsText(), "Ravuz returned invalid JSON.");
    EXPECT_EQ (rig.statusText(), "No changes applied. Retry or use offline suggestions.");
    rig.snapshot ("ravuz-error");

    zel::RavuzPlan unknown;
    unknown.summary = "Bad.";
    unknown.changes.push_back ({ "midi.enabled", 1.0f, "" });
    const auto mixBefore = rig.raw ("mix");
    // The valid mix change is put first, so an unchanged mix proves the plan is rejected as a
    // whole and not applied up to the bad control.
    unknown.changes.insert (unknown.changes.begin(), { "mix", 10.0f, "" });
    EXPECT_FALSE (rig.page().applyPlan (unknown));
    EXPECT_EQ (rig.statusText(), "Suggestion rejected: invalid or unavailable controls.");
    EXPECT_EQ (rig.raw ("mix"), mixBefore);
}

TEST_F (RavuzPageTest, UndoNamesWhatItCouldNotRestore)
{
    const auto mixBefore = rig.raw ("mix");
    // A snapshot with one real ID and one unknown ID.
    rig.setUndo ({ { "mix", 12.0f, {} }, { "no.such", 1.0f, {} } });
    // Undo still reports success when it restores part of the snapshot, and it names the ID it
    // could not restore in the status.
    EXPECT_TRUE (rig.page().undoPlan());
    EXPECT_EQ (rig.raw ("mix"), 12.0f);
    EXPECT_NE (rig.statusText(), "Restored the settings from before Apply.");
    EXPECT_TRUE (rig.statusText().contains ("no.such"));
    rig.setRaw ("mix", mixBefore);
}

TEST_F (RavuzPageTest, ConversationMemoryKeepsTheLastSixThousandCharacters)
{
    rig.click (rig.button ("ravuz.offline"));
    // Each prompt is 1995 characters plus one digit, 1996 in all, which fits the 2000-character
    // prompt box. Five turns of that length exceed 6000 characters, so the oldest text is cut.
    const auto longPrompt = juce::String::repeatedString ("warm ", 399); // 1995 characters
    for (int i = 0; i < 5; ++i)
        rig.askOffline (longPrompt + juce::String (i));
    // After the cut exactly 6000 characters remain, and the newest turn, whose prompt ends in 4,
    // is kept whole.
    EXPECT_EQ (rig.context().length(), 6000);
    EXPECT_TRUE (rig.context().contains ("\nUser: " + longPrompt + "4\nRavuz: "));
}

TEST_F (RavuzPageTest, CurrentSettingsHoldEveryEditableParameter)
{
    const auto settings = rig.page().currentSettings();
    auto* object = settings.getDynamicObject();
    ASSERT_NE (object, nullptr);
    // The count and the first name fix the exported set and its order. A MIDI pitch parameter is
    // left out.
    EXPECT_EQ (object->getProperties().size(), 147);
    EXPECT_EQ (object->getProperties().getName (0).toString(), "inputGain");
    EXPECT_FALSE (object->hasProperty ("midi.pitch"));
    rig.setRaw ("mix", 42.0f);
    // The settings are read live: a value set just before shows up in the next call.
    EXPECT_DOUBLE_EQ (static_cast<double> (rig.page().currentSettings()["mix"]), 42.0);
}

} // namespace

namespace
{
// The page in the whole editor: the editor opens on it, and "Continue offline"
// leaves it for the overview.
TEST (RavuzPageInEditor, TheEditorOpensOnThePageAndContinueOfflineLeavesIt)
{
    // A separate processor and the full editor, without the rig, so the page is tested where the
    // editor itself places it.
    auto processor = probe::makeProcessor();
    probe::EditorWindow window (*processor);
    auto& ui = window.content();

    auto* page = dynamic_cast<RavuzPage*> (probe::findById (ui, "RavuzPage"));
    ASSERT_NE (page, nullptr);
    // In the editor's design coordinates the page sits at 30, 203 and keeps its own 1060 x 374
    // size.
    EXPECT_EQ (probe::designBounds (ui, *page), juce::Rectangle<int> (30, 203, 1060, 374));
    EXPECT_TRUE (probe::showing (ui, *page));
    auto* welcome = probe::findById (*page, "ravuz.welcome");
    ASSERT_NE (welcome, nullptr);
    EXPECT_TRUE (probe::showing (ui, *welcome));
    probe::savePng (probe::snapshot (ui), "ravuz-editor");

    auto* offline = probe::findById (*page, "ravuz.offline");
    ASSERT_NE (offline, nullptr);
    probe::click (*offline);
    probe::pump();
    // After Continue offline the page is no longer showing in the editor.
    EXPECT_FALSE (probe::showing (ui, *page));
    probe::savePng (probe::snapshot (ui), "ravuz-editor-after-offline");
}
} // namespace
