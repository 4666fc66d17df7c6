#include "editor/ZelvorinEditor.h"

#include "core/Theme.h"
#include "editor/EditorPresets.h"
#include "editor/widgets/EditorText.h"

// The window's preset flows: saving, loading with the unsaved-changes
// question, previous and next, and the explorer's loads, renames and deletes.
// The library writes the files and the processor rebuilds the effect; the
// decisions are here and in EditorPresets.

namespace
{
const juce::String presetCouldNotBeRead = "That preset couldn't be read.";

// The question before loading: its width, its height for a two-line message,
// and the lines its message may take when long names make it longer.
constexpr int questionWidth = 380;
constexpr int questionHeight = 136;
constexpr int questionMessageLines = 4;
} // namespace

void ZelvorinEditor::showSavePopover()
{
    if (!hasEffect)
        return;

    presetLibrary.scanUserPresets();

    const auto& theme = getCurrentTheme();
    popover.saveForm = true;
    popover.title = savePopoverTitle(modified, presetId);
    popover.message.clear();
    applyThemeFont(popover.nameBox, themeFont(theme, 14.0f), theme.text);
    popover.nameBox.setText(presetLibrary.makeUniqueName(effectName, {}), juce::dontSendNotification);
    popover.nameBox.setVisible(true);
    popover.firstButton.setVisible(false);
    popover.middleButton.setButtonText("Cancel");
    popover.middleButton.setVisible(true);
    popover.lastButton.setButtonText("Save");
    popover.lastButton.setVisible(true);
    // Taller and wider than the question: the hint under the name box needs a
    // line of its own above the buttons, and room for a name that is taken.
    popover.setSize(340, 176);
    popover.setVisible(true);
    popover.toFront(false);
    popover.resized();
    focusKeeper.openPanel(popover, popover.nameBox);
    popover.nameBox.selectAll();
    popover.repaint();
    popover.setTopRightPosition(978, 58);
}

juce::String ZelvorinEditor::checkPresetName(const juce::String& text) const
{
    return ::checkPresetName(text, presetLibrary, modified, effectName);
}

void ZelvorinEditor::saveNamedPreset()
{
    // A blank name saves nothing; the hint already asks for one.
    const auto name = popover.nameBox.getText().trim();

    if (name.isEmpty())
        return;

    juce::String error;
    const auto newId = presetLibrary.saveUserPreset(processor.currentPresetJson(name), name, error);

    if (newId.isEmpty())
    {
        showNotice(error);
        return;
    }

    const auto* saved = presetLibrary.findPreset(newId);
    const auto savedName = saved != nullptr ? saved->name : name;
    processor.markSaved(newId, savedName);
    popover.setVisible(false);
    showNotice(savedNotice(savedName));
}

void ZelvorinEditor::savePresetFromPopover()
{
    if (popover.saveForm)
    {
        saveNamedPreset();
        return;
    }

    // "Save, then load": the effect is saved as a new version and then replaced.
    const auto id = pendingPresetId;
    popover.setVisible(false);

    const auto name = presetLibrary.makeUniqueName(effectName, {});
    juce::String error;
    const auto newId = presetLibrary.saveUserPreset(processor.currentPresetJson(name), effectName, error);

    if (newId.isEmpty())
    {
        showNotice(error);
        return;
    }

    const auto* saved = presetLibrary.findPreset(newId);
    const auto savedName = saved != nullptr ? saved->name : name;
    const auto notice = savedNotice(savedName);

    if (startLoadingPreset(id, error))
    {
        showNotice(notice);
        return;
    }

    // The effect stays and is saved now: the next question must not offer to
    // save it again.
    processor.markSaved(newId, savedName);
    showNotice(error.isNotEmpty() ? notice + " " + error : notice);
}

bool ZelvorinEditor::startLoadingPreset(const juce::String& id, juce::String& error)
{
    // Read now, not from the list: the file may have gone or changed since.
    const auto preset = readPresetForLoading(presetLibrary, id, error);

    if (!preset)
        return false;

    if (!processor.loadPresetJson(preset->json, error, identityForPreset(preset->info)))
    {
        if (error.isEmpty())
            error = presetCouldNotBeRead;

        return false;
    }

    // Set only now: loadPresetJson starts the build only once the file has read.
    buildKeepsRequest = true;

    // A preset answers the wait for a chat's reply as much as a reply would.
    if (awaitingReply == 1)
        awaitingReply = 0;

    callout.setVisible(false);
    updateActionButton();
    return true;
}

bool ZelvorinEditor::loadPreset(const juce::String& id)
{
    juce::String error;

    if (startLoadingPreset(id, error))
        return true;

    if (error.isNotEmpty())
        showNotice(error);

    return false;
}

void ZelvorinEditor::askBeforeLoading(const juce::String& id)
{
    if (id == presetId && !modified)
        return;

    if (!processor.hasUnsavedChanges())
    {
        loadPreset(id);
        return;
    }

    const auto* preset = presetLibrary.findPreset(id);

    // No question about a preset that cannot load: loadPreset says why.
    if (preset == nullptr || (!preset->isFactory && !preset->file.existsAsFile()))
    {
        loadPreset(id);
        return;
    }

    pendingPresetId = id;
    const auto question =
        makeLoadQuestion(modified, effectName, preset->name, presetLibrary.makeUniqueName(effectName, {}));

    const float lineWidth = (float)(questionWidth - 32);
    popover.saveForm = false;
    popover.title = fitQuotedNames(question.title, themeFont(14.0f, true), lineWidth, 1);
    popover.message =
        fitQuotedNames(question.message, themeFont(Popover::messageSize), lineWidth, questionMessageLines);
    popover.nameBox.setVisible(false);
    popover.firstButton.setButtonText("Cancel");
    popover.firstButton.setVisible(true);
    popover.middleButton.setButtonText("Load anyway");
    popover.middleButton.setVisible(true);
    popover.lastButton.setButtonText("Save, then load");
    popover.lastButton.setVisible(true);
    // Taller when the message takes more than two lines.
    const int messageHeight = (int)std::ceil(Popover::messageHeight(popover.message, questionWidth));
    popover.setSize(questionWidth, questionHeight + std::max(0, messageHeight - 36));
    popover.setVisible(true);
    popover.toFront(false);
    popover.resized();
    focusKeeper.openPanel(popover, popover.lastButton);
    popover.repaint();
    popover.setTopLeftPosition(150, 54);
}

void ZelvorinEditor::stepPreset(int delta)
{
    presetLibrary.scanUserPresets();
    const auto target = stepTarget(stepOrder(presetLibrary, browseOrder, presetId), presetId, delta);

    if (target.isNotEmpty())
        askBeforeLoading(target);
}

void ZelvorinEditor::openPresetExplorer()
{
    if (explorer.isVisible())
        return;

    popover.setVisible(false);
    callout.setVisible(false);

    previewSnapshot = processor.takeSnapshot();
    previewing = false;

    explorerContext.currentPresetId = presetId;
    explorerContext.currentName = effectTitle();
    explorerContext.hasEffect = hasEffect;
    explorerContext.hasUnsavedChanges = processor.hasUnsavedChanges();
    explorerContext.changesToSavedPreset = modified;
    explorerContext.versionName = presetLibrary.makeUniqueName(effectName, {});

    explorer.setVisible(true);
    explorer.toFront(true);
    explorer.open(explorerContext);
    focusKeeper.openPanel(explorer, explorer.searchBox);
    explorer.setHeardPreset(presetId, signalPresent);
}

void ZelvorinEditor::restoreEffectBeforeExplorer()
{
    buildKeepsRequest = true;
    processor.restoreSnapshot(previewSnapshot);
}

void ZelvorinEditor::closeExplorerAfterLoad()
{
    previewing = false;
    explorer.setVisible(false);
    presetsButton.grabKeyboardFocus();
    refreshFromProcessor();
}

void ZelvorinEditor::handleExplorerLoad(PresetExplorer::LoadMode mode)
{
    const auto id = explorer.selectedId;
    const auto* preset = presetLibrary.findPreset(id);

    // A preset that went since the explorer listed it: say so and show the list as it is now.
    if (preset == nullptr || (!preset->isFactory && !preset->file.existsAsFile()))
    {
        loadPreset(id);
        explorer.reloadLibrary();
        return;
    }

    // The musician chose the effect they already had, and nothing else plays.
    if (!previewing && previewSnapshot.hasEffect && id == previewSnapshot.identity.presetId)
    {
        closeExplorerAfterLoad();
        return;
    }

    if (mode == PresetExplorer::load && explorerContext.hasUnsavedChanges)
    {
        explorer.setEditorContext(explorerContextFromSnapshot());
        explorer.setAsking(true);
        return;
    }

    // Saving rescans the library, so the name is taken first.
    const auto presetName = preset->name;
    juce::String savedName;

    if (mode == PresetExplorer::saveThenLoad)
    {
        const auto name = presetLibrary.makeUniqueName(previewSnapshot.identity.effectName, {});
        juce::String error;
        const auto newId = presetLibrary.saveUserPreset(
            ZelvorinProcessor::makePresetJson(previewSnapshot, name), name, error);

        if (newId.isEmpty())
        {
            showNotice(error);
            return;
        }

        const auto* saved = presetLibrary.findPreset(newId);
        savedName = saved != nullptr ? saved->name : name;
        markSnapshotSaved(newId, savedName);
    }

    browseContext = explorer.filterSummary();
    browseOrder = browseContext.isNotEmpty() ? explorer.visibleIds() : juce::StringArray();

    // A preview of this preset that plays, or still builds, goes on unchanged.
    if (processor.getPresetId() != id && processor.getStatus().kind != Status::building)
    {
        juce::String error;

        if (!startLoadingPreset(id, error))
        {
            // Nothing new plays, so nothing is called loaded; the explorer stays open.
            if (error.isEmpty())
                error = presetCouldNotBeRead;

            showNotice(savedName.isNotEmpty() ? savedNotice(savedName) + " " + error : error);

            // The effect from before is saved now, so the question is over;
            // when it is the one that plays, it plays as that preset.
            if (savedName.isNotEmpty())
            {
                if (!previewing)
                    processor.markSaved(previewSnapshot.identity.presetId, savedName);

                explorer.setEditorContext(explorerContextFromSnapshot());
                explorer.setAsking(false);
            }

            explorer.reloadLibrary();
            return;
        }
    }

    const auto message =
        savedName.isNotEmpty()
            ? "Saved " + quoted(savedName) + " to My presets, then loaded " + quoted(presetName) + "."
            : "Loaded " + quoted(presetName) + ".";
    closeExplorerAfterLoad();
    showNotice(message);
}

void ZelvorinEditor::markSnapshotSaved(const juce::String& newId, const juce::String& savedName)
{
    previewSnapshot.identity.markSaved(newId, savedName, previewSnapshot.source, previewSnapshot.knobs);

    explorerContext.hasUnsavedChanges = false;
    explorerContext.changesToSavedPreset = false;
    explorerContext.currentName = savedName;
    explorerContext.versionName = presetLibrary.makeUniqueName(savedName, {});
}

void ZelvorinEditor::handleExplorerRename(const juce::String& id, const juce::String& newName)
{
    const auto* listed = presetLibrary.findPreset(id);
    const auto listedName = listed != nullptr ? listed->name : juce::String();
    juce::String finalName, error;

    if (!presetLibrary.renameUserPreset(id, newName, finalName, error))
    {
        // Another instance or a file manager moved or deleted it meanwhile.
        if (error == PresetErrors::noLongerInFolder)
        {
            showNotice(listedName.isNotEmpty()
                           ? deleteNotice(DeleteOutcome::alreadyGone, listedName, {}, false)
                           : error);
            explorer.reloadLibrary();
            return;
        }

        showNotice(error);
        return;
    }

    juce::String newId;

    for (const auto& preset : presetLibrary.allPresets)
        if (!preset.isFactory && preset.name == finalName)
            newId = preset.id;

    processor.presetRenamed(id, newId, finalName);

    if (previewSnapshot.identity.presetId == id)
    {
        previewSnapshot.identity.presetId = newId;
        previewSnapshot.identity.effectName = finalName;
        explorerContext.currentName = finalName + (explorerContext.changesToSavedPreset ? "*" : "");
        explorerContext.versionName = presetLibrary.makeUniqueName(finalName, {});
    }

    browseOrder.clear();

    explorer.setEditorContext(explorerContextFromSnapshot());
    explorer.reloadLibrary();
    explorer.setSelectedId(newId);
    refreshFromProcessor();
}

void ZelvorinEditor::handleExplorerDelete(const juce::String& id)
{
    const auto* preset = presetLibrary.findPreset(id);
    const auto name = preset != nullptr ? preset->name : juce::String();

    juce::String error;
    const auto outcome = deleteUserPresetReporting(presetLibrary, id, error);

    if (outcome == DeleteOutcome::failed)
    {
        const auto* kept = presetLibrary.findPreset(id);
        showNotice(deleteNotice(outcome, name, error, kept != nullptr && !kept->isFactory));
        return;
    }

    bool wasBefore = false;

    if (previewSnapshot.hasEffect && previewSnapshot.identity.presetId == id)
    {
        previewSnapshot.identity.presetId.clear();
        previewSnapshot.identity.unsaved = true;
        explorerContext.hasUnsavedChanges = true;
        explorerContext.changesToSavedPreset = false;
        explorerContext.currentName = previewSnapshot.identity.effectName;
        wasBefore = true;
    }

    if (processor.getPresetId() == id)
    {
        // A previewed preset that went is replaced by the effect from before
        // the explorer opened; the musician's own effect keeps playing, unsaved.
        if (!wasBefore || previewing)
        {
            restoreEffectBeforeExplorer();
            previewing = false;
        }
        else
        {
            processor.presetDeleted(id);
        }
    }

    explorer.setEditorContext(explorerContextFromSnapshot());
    explorer.reloadLibrary();
    explorer.setSelectedId({});
    refreshFromProcessor();
    showNotice(deleteNotice(outcome, name, {}, false));
}
