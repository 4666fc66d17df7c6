#pragma once

// A real processor and its real window on temporary presets, settings and
// Trash folders, for the window's preset flows and menus.
#include "core/LibraryTestSupport.h"
#include "core/ProcessorTestSupport.h"
#include "core/Theme.h"
#include "core/UserFolders.h"
#include "editor/ZelvorinEditor.h"

#include <gtest/gtest.h>

#include <memory>

namespace zelvorin::test
{
class EditorPresetFolders : public LibraryFolders
{
protected:
    void SetUp() override
    {
        LibraryFolders::SetUp();
        ensureJuceInitialised();
        processor = std::make_unique<ZelvorinProcessor>();
        processor->prepareToPlay(testRate, testBlock);

        // The tour counts its showings in settings.json; these tests start past them.
        while (processor->presetLibrary.getHowItWorksShown() < 2)
            processor->presetLibrary.markHowItWorksShown();

        setCurrentTheme(2);
        editor = std::make_unique<ZelvorinEditor>(*processor, [this] { return clockTime; });
    }

    // Moves the window's clock on by the given number of ticks, as its timer would.
    void tick(int ticks = 1)
    {
        for (int n = 0; n < ticks; ++n)
        {
            clockTime += 1.0 / 30.0;
            editor->timerCallback();
        }
    }

    // Moves the window's clock past its opening animation.
    void finishReveal() { tick(90); }

    void TearDown() override
    {
        juce::PopupMenu::dismissAllActiveMenus();
        editor.reset();
        processor.reset();
        runMessageLoopFor(20);
        ::setenv("XDG_DOCUMENTS_DIR", (testRootFolder() + "/home/Documents").c_str(), 1);
        LibraryFolders::TearDown();
    }

    // Lets the message loop run until the processor has no build running or
    // waiting to be applied, then lets the window catch up with it.
    bool settle(ZelvorinProcessor& target, ZelvorinEditor& window)
    {
        bool finished = false;
        const auto end = juce::Time::getMillisecondCounter() + 120000;

        while (!finished && juce::Time::getMillisecondCounter() < end)
        {
            runMessageLoopFor(5);
            finished = target.getStatus().kind != Status::building && !target.isUpdatePending();
        }

        runQueuedMessages();
        window.refreshFromProcessor();
        return finished;
    }

    bool settle() { return settle(*processor, *editor); }

    // Builds a small effect from a request, as a pasted reply would.
    void buildEffect(const juce::String& source = "process = *(0.5), *(0.5);")
    {
        processor->requestBuild(source, "make it quieter");
        ASSERT_TRUE(settle()) << "the build never finished";
        ASSERT_EQ(processor->getStatus().kind, Status::ready) << processor->getStatus().message;
    }

    // A user preset file, dated so that the library's newest-first order is
    // the order of the calls.
    juce::File writeUserPreset(const juce::String& name, const juce::String& source = "process = _, _;")
    {
        auto* object = new juce::DynamicObject();
        object->setProperty("schemaVersion", 2);
        object->setProperty("name", name);
        object->setProperty("category", "Drive");
        object->setProperty("request", "warm it up");
        object->setProperty("source", source);
        auto file = writePresetFile(makeSafeFileName(name), juce::JSON::toString(juce::var(object)));
        file.setLastModificationTime(juce::Time::getCurrentTime() +
                                     juce::RelativeTime::seconds(++presetsWritten));
        return file;
    }

    static juce::String userId(const juce::String& name) { return "user:" + makeSafeFileName(name); }

    // Loads a preset through the window and waits until it plays.
    void loadAndSettle(const juce::String& id)
    {
        editor->loadPreset(id);
        ASSERT_TRUE(settle());
        ASSERT_EQ(processor->getPresetId(), id) << editor->noticeText;
    }

    // Points the presets folder at Documents, where deleted presets go to the Trash.
    void usePresetsInDocuments()
    {
        ::unsetenv("ZELVORIN_PRESET_DIR");
        ::setenv("XDG_DOCUMENTS_DIR", root.getChildFile("documents").getFullPathName().toRawUTF8(), 1);
        presets = getPresetsFolder();
        ASSERT_TRUE(presets.isAChildOf(root));
    }

    std::unique_ptr<ZelvorinProcessor> processor;
    std::unique_ptr<ZelvorinEditor> editor;
    int presetsWritten = 0;
    double clockTime = 1000.0;
};

// The text between typographic double quotes, spelt out independently of the editor's helper.
inline juce::String inQuotes(const juce::String& text)
{
    return juce::String(juce::CharPointer_UTF8("\xe2\x80\x9c")) + text +
           juce::String(juce::CharPointer_UTF8("\xe2\x80\x9d"));
}

// Writes a picture of a component to build/snapshots/<name>.png.
inline juce::File writeSnapshot(juce::Component& component, const juce::String& name)
{
    const auto folder = juce::File(ZELVORIN_BINARY_DIR).getChildFile("snapshots");
    folder.createDirectory();
    auto file = folder.getChildFile(name + ".png");
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat().writeImageToStream(component.createComponentSnapshot(component.getLocalBounds()),
                                              stream);
    return file;
}
} // namespace zelvorin::test
