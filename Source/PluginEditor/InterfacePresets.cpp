// Factory presets, Reload, and user preset files through the framework's file
// dialogs. Everything is asynchronous: modal loops are off.

#include "PluginEditor/EditorStyle.h"
#include "PluginEditor/Interface.h"
#include "PluginProcessor/PluginProcessor.h"

namespace
{
// A fixed subfolder of the user's Documents directory, used as the starting place for both the
// load and save dialogs.
juce::File presetFolder()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory)
        .getChildFile ("Vandrel Co")
        .getChildFile ("ZelVox+ presets");
}
} // namespace

// observedProgram holds the program the box last reflected, and box ids are program + 1. When the
// processor's program has moved, the box is resynced with dontSendNotification so this handler is
// not re-entered. Otherwise a real new pick is applied and read back, so observedProgram matches
// whatever the processor accepted.
void ZelVoxEditor::Interface::presetBoxChanged()
{
    // A preset applied elsewhere that the timer has not mirrored yet wins over
    // the pick, which is not applied.
    const auto current = processor.getCurrentProgram();
    if (current != observedProgram)
    {
        observedProgram = current;
        preset.setSelectedId (current + 1, juce::dontSendNotification);
        return;
    }

    const auto id = preset.getSelectedId();
    // An id of 0 means nothing is selected. Choosing the preset that is already current does
    // nothing here; Reload is the way to reapply it. For example, with observedProgram 2, picking
    // id 5 calls setCurrentProgram (4).
    if (id > 0 && id != observedProgram + 1)
    {
        processor.setCurrentProgram (id - 1);
        observedProgram = processor.getCurrentProgram();
    }
}

// Reapplies the selected factory preset even when it is already current, which restores settings
// edited since it was chosen.
void ZelVoxEditor::Interface::reloadPreset()
{
    const auto id = preset.getSelectedId();
    if (id > 0)
        processor.setCurrentProgram (id - 1);
}

// Opens at most one asynchronous file dialog. chooser stays non-null until releaseChooser's
// deferred reset, so clicks made meanwhile are ignored. The folder is created first so the dialog
// can open inside it; a failure there is not checked. Saving suggests a default file name, loading
// starts at the folder, and both filter on *.zelvox.
void ZelVoxEditor::Interface::choosePreset (bool saving)
{
    if (chooser != nullptr)
        return;

    const auto folder = presetFolder();
    folder.createDirectory();

    chooser = std::make_unique<juce::FileChooser> (saving ? "Save ZelVox+ preset" : "Load ZelVox+ preset",
                                                   saving ? folder.getChildFile ("My Vocal.zelvox") : folder,
                                                   "*.zelvox");

    const auto modes = saving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                    | juce::FileBrowserComponent::warnAboutOverwriting
                              : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;

    // The SafePointer drops the result if the editor is destroyed while the dialog is open. saving
    // is captured by value so the callback knows which way it went.
    chooser->launchAsync (modes, [safe = juce::Component::SafePointer<Interface> (this),
                                  saving] (const juce::FileChooser& closed) {
        if (safe != nullptr)
            safe->chooserClosed (closed.getResult(), saving);
    });
}

// An empty File means the dialog was cancelled, which falls straight through to the release. A
// load reports its outcome in the status line. A save writes directly unless the forced extension
// lands on a different file that already exists.
void ZelVoxEditor::Interface::chooserClosed (const juce::File& chosen, bool saving)
{
    if (chosen != juce::File())
    {
        if (! saving)
        {
            status = processor.loadUserPreset (chosen)
                         ? "Loaded " + chosen.getFileName()
                         : juce::String ("Preset load failed. Choose a valid, writable preset file.");
            repaint();
        }
        else
        {
            // The dialog asked about the name as typed; the extension is forced
            // afterwards, so a different final file that exists is asked about here.
            const auto file = chosen.withFileExtension ("zelvox");
            // For example, typing "Take" yields "Take.zelvox"; if that exists, the user is asked
            // first. A name typed with the extension was already covered by the dialog's own
            // overwrite warning.
            if (file != chosen && file.exists())
            {
                askBeforeReplacing (file);
                // Returning early skips the release, so the chooser stays held until the
                // question's callback releases it. That blocks a second dialog meanwhile.
                return;
            }
            writePreset (file);
        }
    }

    releaseChooser();
}

void ZelVoxEditor::Interface::writePreset (const juce::File& file)
{
    // The outcome reaches the user only through status, so the repaint makes it visible.
    status = processor.saveUserPreset (file) ? "Saved " + file.getFileName()
                                             : juce::String ("Preset save failed. Choose a valid, writable preset file.");
    repaint();
}

// Keeps the target in pendingSave for the asynchronous answer. It then shows an owned, styled
// alert: Replace returns 1, and Cancel or Escape returns 0. The alert is made modal with
// deleteWhenDismissed false, because replaceQuestion owns it.
void ZelVoxEditor::Interface::askBeforeReplacing (const juce::File& file)
{
    pendingSave = file;
    replaceQuestion = std::make_unique<juce::AlertWindow> (
        "Replace preset?",
        "A preset named \"" + file.getFileName() + "\" already exists in this folder. Replacing it overwrites its settings.",
        juce::MessageBoxIconType::NoIcon, this);
    replaceQuestion->setLookAndFeel (&look);
    replaceQuestion->setColour (juce::AlertWindow::backgroundColourId, zel_style::panelFace);
    replaceQuestion->setColour (juce::AlertWindow::textColourId, zel_style::ink);
    replaceQuestion->setColour (juce::AlertWindow::outlineColourId, zel_style::shadow);
    replaceQuestion->addButton ("Replace", 1);
    replaceQuestion->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));

    replaceQuestion->enterModalState (
        true, juce::ModalCallbackFunction::create ([safe = juce::Component::SafePointer<Interface> (this)] (int result) {
            if (safe == nullptr)
                return;
            // It is hidden here and destroyed only in releaseChooser's deferred call, not inside
            // its own callback.
            safe->replaceQuestion->setVisible (false);
            if (result == 1)
                safe->writePreset (safe->pendingSave);
            else
            {
                safe->status = "Preset not saved; " + safe->pendingSave.getFileName() + " kept as it was";
                safe->repaint();
            }
            safe->releaseChooser();
        }),
        false);
}

// Both dialogs are reset together in one later message-loop turn. The SafePointer skips the reset
// if the editor has gone by then.
void ZelVoxEditor::Interface::releaseChooser()
{
    // Never destroyed from inside its own callback; a new dialog opens only
    // after this has run.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<Interface> (this)] {
        if (safe != nullptr)
        {
            safe->replaceQuestion.reset();
            safe->chooser.reset();
        }
    });
}
