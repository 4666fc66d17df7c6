// The playing effect's identity, snapshots and the change tests the editor polls.
#include "core/ZelvorinProcessor.h"

// Caps the parameter count at numKnobs, so knobs the effect doesn't show never count as changed.
// Callers here hold stateLock, which isn't recursive, so this must not lock it.
size_t ZelvorinProcessor::shownKnobCount() const
{
    return std::min<size_t>(status.params.size(), numKnobs);
}

juce::String ZelvorinProcessor::getSource() const
{
    std::lock_guard<std::mutex> lock(stateLock);
    return source;
}

juce::String ZelvorinProcessor::getRequest() const
{
    std::lock_guard<std::mutex> lock(stateLock);
    return request;
}

// Called at every key: the host hears of the request once the typing pauses.
void ZelvorinProcessor::setRequest(const juce::String& text)
{
    {
        std::lock_guard<std::mutex> lock(stateLock);
        // The same text again returns here and doesn't restart the wait.
        if (request == text)
            return;
        request = text;
    }
    // Each real change counts from zero again.
    typedRequestTicks = 0;
    typedRequestWaits = true;
}

void ZelvorinProcessor::keepRequest(const juce::String& text, bool restoring)
{
    {
        std::lock_guard<std::mutex> lock(stateLock);
        // A restore goes on even with equal text, so listeners hear of it.
        if (request == text && !restoring)
            return;
        request = text;
    }
    // Listeners run before this returns on the message thread; other threads may only post the
    // message. The lock is released first, since a listener calling getRequest would deadlock.
    if (juce::MessageManager::existsAndIsCurrentThread())
        requestChanges.sendSynchronousChangeMessage();
    else
        requestChanges.sendChangeMessage();
}

juce::String ZelvorinProcessor::getEffectName() const
{
    std::lock_guard<std::mutex> lock(stateLock);
    // The identity may still hold a name without a source, so the source decides.
    return source.isNotEmpty() ? identity.effectName : juce::String();
}

juce::String ZelvorinProcessor::getPresetId() const
{
    std::lock_guard<std::mutex> lock(stateLock);
    return source.isNotEmpty() ? identity.presetId : juce::String();
}

void ZelvorinProcessor::setEffectName(const juce::String& name)
{
    {
        std::lock_guard<std::mutex> lock(stateLock);
        identity.effectName = name;
    }
    announceChange();
}

void ZelvorinProcessor::markSaved(const juce::String& presetId, const juce::String& name)
{
    const auto knobs = currentKnobs();
    {
        std::lock_guard<std::mutex> lock(stateLock);
        identity.markSaved(presetId, name, source, knobs);
    }
    announceChange();
}

void ZelvorinProcessor::presetDeleted(const juce::String& presetId)
{
    {
        std::lock_guard<std::mutex> lock(stateLock);
        if (identity.presetId != presetId)
            return;
        // Without an id and with the unsaved flag, hasUnsavedChanges reports true while a source
        // is loaded, whatever the knobs say.
        identity.presetId.clear();
        identity.unsaved = true;
    }
    announceChange();
}

void ZelvorinProcessor::presetRenamed(const juce::String& oldId, const juce::String& newId,
                                      const juce::String& newName)
{
    {
        std::lock_guard<std::mutex> lock(stateLock);
        // Only the preset in use follows the rename; its base source and knobs stay, so isModified
        // gives the same answer.
        if (identity.presetId != oldId)
            return;
        identity.presetId = newId;
        identity.effectName = newName;
    }
    announceChange();
}

ZelvorinProcessor::Snapshot ZelvorinProcessor::takeSnapshot() const
{
    Snapshot snapshot;
    snapshot.knobs = currentKnobs();
    // One lock spans all the copies below, so source, request and identity belong together.
    std::lock_guard<std::mutex> lock(stateLock);
    snapshot.hasEffect = source.isNotEmpty();
    snapshot.source = source;
    snapshot.request = request;
    snapshot.identity = identity;
    return snapshot;
}

void ZelvorinProcessor::restoreSnapshot(const Snapshot& snapshot)
{
    if (!snapshot.hasEffect)
    {
        clearEffect();
        return;
    }
    auto restored = snapshot.identity;
    // Set on a copy, which leaves the snapshot unchanged for another restore.
    restored.keepHomeKnobs = true;
    requestBuild(snapshot.source, snapshot.request, snapshot.knobs, restored);
}

bool ZelvorinProcessor::isModified() const
{
    const auto knobs = currentKnobs();
    std::lock_guard<std::mutex> lock(stateLock);
    // Without a preset there is nothing to differ from.
    if (source.isEmpty() || identity.presetId.isEmpty())
        return false;
    return source != identity.baseSource || knobsDiffer(knobs, identity.baseKnobs, shownKnobCount());
}

bool ZelvorinProcessor::knobsMovedFromHome() const
{
    const auto knobs = currentKnobs();
    std::lock_guard<std::mutex> lock(stateLock);
    // Compares with the home knobs, not the preset's, so this works for an effect that has no
    // preset.
    return source.isNotEmpty() && knobsDiffer(knobs, identity.homeKnobs, shownKnobCount());
}

bool ZelvorinProcessor::hasUnsavedChanges() const
{
    {
        std::lock_guard<std::mutex> lock(stateLock);
        if (source.isEmpty())
            return false;
        // An effect that was never saved counts even with untouched knobs, so the comparison below
        // is skipped.
        if (identity.unsaved && identity.presetId.isEmpty())
            return true;
    }
    const auto knobs = currentKnobs();
    std::lock_guard<std::mutex> lock(stateLock);
    // The lock was released in between, so source and id are tested again.
    return source.isNotEmpty() && identity.presetId.isNotEmpty() &&
           (source != identity.baseSource || knobsDiffer(knobs, identity.baseKnobs, shownKnobCount()));
}
