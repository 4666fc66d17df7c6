#pragma once

// The real window on a real processor, with a clock the test moves by hand so
// the timer's timelines run without sleeping.
#include "core/ProcessorTestSupport.h"
#include "core/Theme.h"
#include "editor/JuceXConnection.h"
#include "editor/screen/WindowOnScreen.h"
#include "editor/ZelvorinEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace zelvorin::test
{
// Puts a window on the desktop as a host does and waits until the server shows
// it: until then it takes no focus and its timer draws nothing, and on a busy
// machine that can take longer than any fixed pause.
inline bool showOnScreen(juce::Component& window)
{
    window.addToDesktop(0);
    window.setVisible(true);
    return runMessageLoopUntil([&] { return isWindowViewable(window); }, 10000);
}

// Runs xdotool as the musician's mouse and keyboard while the windows go on
// reading the server; waits until it has ended and what it does has come about.
inline bool musician(
    juce::StringArray arguments, const std::function<bool()>& done = [] { return true; })
{
    juce::ChildProcess xdotool;
    arguments.insert(0, "xdotool");
    return xdotool.start(arguments) &&
           runMessageLoopUntil([&] { return !xdotool.isRunning() && done(); }, 10000);
}

// After a click on a text box: waits until the box has the keys and the
// server gave its window the focus, then lets the window read its focus-in,
// which hands the keys to the window for a moment. The box's lost focus
// writes its text to the box's value, whose change message writes it back:
// keys typed in between would be undone, so those messages run first.
inline bool boxTookTheClick(juce::TextEditor& box)
{
    if (!runMessageLoopUntil([&] { return box.hasKeyboardFocus(false) && box.getPeer()->isFocused(); },
                             10000))
        return false;
    handleEventsSentToJuce();
    return runQueuedMessages() && runQueuedMessages() && box.hasKeyboardFocus(false);
}

// The window's open pop-up menu: menus open inside the window, as its children.
inline juce::Component* openMenuWindow(const juce::Component& editor)
{
    for (auto* child : editor.getChildren())
        if (child->isCurrentlyModal(false) && child->isShowing())
            return child;
    return nullptr;
}

class EditorFixture : public ProcessorFixture
{
protected:
    void SetUp() override
    {
        ProcessorFixture::SetUp();
        // The tour counts its showings in settings.json; the window tests start past them.
        while (processor->presetLibrary.getHowItWorksShown() < 2)
            processor->presetLibrary.markHowItWorksShown();
        setCurrentTheme(2);
        processor->presetLibrary.setLook("disc");
    }

    void TearDown() override
    {
        editor.reset();
        ProcessorFixture::TearDown();
    }

    // A window as the host opens it: on the desktop and visible.
    ZelvorinEditor& openEditor(bool onDesktop = true)
    {
        editor = std::make_unique<ZelvorinEditor>(*processor, [this] { return clockTime; });
        if (onDesktop)
        {
            EXPECT_TRUE(showOnScreen(*editor)) << "the window never showed";
        }
        return *editor;
    }

    // Moves the clock in timer-sized steps, ticking the window at each.
    void advance(double seconds, double step = 1.0 / 30.0)
    {
        for (double done = 0.0; done < seconds - 1.0e-9; done += step)
        {
            clockTime += step;
            editor->timerCallback();
        }
    }

    void finishReveal() { advance(3.0); }

    // The window as the software renderer paints it, over the still background
    // picture that a worker thread draws for it.
    juce::Image snapshot() const
    {
        for (int i = 0; i < 400 && editor->stillBackground.isNull() && !editor->renderer.isReady(); ++i)
        {
            (void)editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
            runMessageLoopFor(5);
        }
        return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
    }

    // Writes the image to build/snapshots/<name>.png for people to look at.
    static void saveSnapshot(const juce::Image& image, const juce::String& name)
    {
        const auto folder = juce::File(ZELVORIN_BINARY_DIR).getChildFile("snapshots");
        folder.createDirectory();
        const auto file = folder.getChildFile(name + ".png");
        file.deleteFile();
        juce::FileOutputStream out(file);
        juce::PNGImageFormat().writeImageToStream(image, out);
    }

    double clockTime = 1000.0;
    std::unique_ptr<ZelvorinEditor> editor;
};
} // namespace zelvorin::test
