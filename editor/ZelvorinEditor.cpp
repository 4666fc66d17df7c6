#include "editor/ZelvorinEditor.h"

#include "core/Theme.h"
#include "pipeline/ReplyParsing.h"

double ZelvorinEditor::systemClock()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

ZelvorinEditor::ZelvorinEditor(ZelvorinProcessor& processorToUse, Clock clockToUse)
    : juce::AudioProcessorEditor(processorToUse),
      clock(clockToUse ? std::move(clockToUse) : Clock(&ZelvorinEditor::systemClock)),
      processor(processorToUse), presetLibrary(processorToUse.presetLibrary),
      clipboard([](std::string_view text)
                { return zelvorin::isPromptEcho(text) ? std::string() : zelvorin::extractCode(text); })
{
    setSize(1000, 640);
}

ZelvorinEditor::~ZelvorinEditor()
{
    stopTimer();
}

void ZelvorinEditor::mouseUp(const juce::MouseEvent&) {}

bool ZelvorinEditor::keyPressed(const juce::KeyPress&)
{
    return false;
}

bool ZelvorinEditor::keyPressed(const juce::KeyPress&, juce::Component*)
{
    return false;
}

void ZelvorinEditor::setThemeColours() {}

void ZelvorinEditor::applyTheme() {}

void ZelvorinEditor::handleMenuResult(int) {}

juce::PopupMenu::Item ZelvorinEditor::themeMenuItem(int id, bool ticked) const
{
    juce::PopupMenu::Item item(getTheme(id).name);
    item.itemID = id + 1;
    item.isTicked = ticked;
    return item;
}
