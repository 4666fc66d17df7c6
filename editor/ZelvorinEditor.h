#pragma once

#include "core/Identity.h"
#include "core/PresetLibrary.h"
#include "core/ScopeAnalyser.h"
#include "core/ZelvorinProcessor.h"
#include "editor/widgets/ActionButton.h"
#include "editor/widgets/Callout.h"
#include "editor/clipboard/ClipboardWatcher.h"
#include "editor/widgets/ControlCard.h"
#include "editor/widgets/DiscLookAndFeel.h"
#include "editor/background/DiscRenderer.h"
#include "editor/background/DiscState.h"
#include "editor/widgets/ExpandButton.h"
#include "editor/screen/FocusKeeper.h"
#include "editor/widgets/HintTextEditor.h"
#include "editor/tour/HowItWorks.h"
#include "editor/widgets/IconButton.h"
#include "editor/widgets/LinkButton.h"
#include "editor/widgets/NameButton.h"
#include "editor/widgets/PaintedPanel.h"
#include "editor/widgets/Popover.h"
#include "editor/explorer/PresetExplorer.h"
#include "editor/widgets/ThemeChip.h"
#include "editor/screen/VBlankPause.h"
#include "editor/screen/WindowOnScreen.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_opengl/juce_opengl.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

// The plug-in's window: a fixed 1000 x 640 component that owns every widget,
// the animated background and the state of the step loop. Message thread only.
// The class is split by concern over ZelvorinEditor*.cpp.
class ZelvorinEditor : public juce::AudioProcessorEditor,
                       public juce::ChangeListener,
                       public juce::KeyListener,
                       public juce::Timer
{
public:
    // Seconds on a monotonic clock. Tests pass their own to drive the
    // timelines without sleeping; the host's editor reads JUCE's hi-res counter.
    using Clock = std::function<double()>;
    static double systemClock();

    explicit ZelvorinEditor(ZelvorinProcessor& processor, Clock clock = {});

    // What the text boxes hold, so that no paste makes one slow to lay out. A
    // request of a few thousand characters is a long description; the code
    // box holds any source the code checks accept (at most 65,536 bytes).
    static constexpr int maxRequestLength = 4000;
    static constexpr int maxCodeLength = 65536;
    ~ZelvorinEditor() override;

    //==============================================================================
    // Component, listeners and timer
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseUp(const juce::MouseEvent& event) override;
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyPressed(const juce::KeyPress& key, juce::Component* originatingComponent) override;
    void focusGained(FocusChangeType) override;
    void focusLost(FocusChangeType cause) override;
    void focusOfChildComponentChanged(FocusChangeType cause) override;
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    //==============================================================================
    // Window, theme and menu results (ZelvorinEditor.cpp)
    void setThemeColours();
    void applyTheme();
    // applyTheme for a window already open, with what it says redone in the theme.
    void switchTheme();
    void handleMenuResult(int itemId);
    juce::PopupMenu::Item themeMenuItem(int themeId, bool ticked) const;
    ExplorerContext explorerContextFromSnapshot() const;

    // Step loop (ZelvorinEditorStepLoop.cpp)
    void onActionButton();
    // Builds source with the request box's text: a build of the window's own,
    // which overtakes a restore of the effect from before the explorer.
    void requestBuild(const juce::String& source);
    // Focuses the request box now, or as soon as the composer shows it again.
    void focusRequestBox();
    // Opens or closes the code panel; what it covers goes while it is open.
    void showCodePanel(bool shouldShow);
    void updateActionButton();
    void pollClipboard();
    void pasteReply();
    void copyPromptAndWait(const juce::String& prompt, const juce::String& calloutTitle,
                           const juce::String& failedTitle);
    // Forgets a press of "Paste reply" whose read has not come back.
    void stopPaste();
    // One finished clipboard read: the reply's code, empty when it holds none.
    void clipboardRead(const ClipboardWatcher::Reading& reading);

    // Status, hints and footer (ZelvorinEditorStatus.cpp)
    void refreshFromProcessor();
    // Puts the processor's request into the request box when it changed other
    // than by the box's typing; the box does not send it back.
    void showRequest();
    void updateStatus();
    juce::String effectTitle() const;
    void showCallout(const juce::String& title, const juce::String& body, double seconds);
    void showNotice(const juce::String& text);
    void paintStatusPanel(juce::Graphics& g, PaintedPanel& panel);
    // The level meter's four bars, 0..1: low, mid, high and level while sound plays, else 0.
    std::array<float, 4> meterLevels() const;
    void drawStepGuide(juce::Graphics& g);

    // Timer and reveal (ZelvorinEditorTimer.cpp)
    void setRevealAlpha(float alpha);
    void applyDrawingSettings();
    // Off the screen the window draws nothing and its timers stand still;
    // when the server exposes it again it picks up where it stopped.
    void pauseWhileHidden();
    void resumeIfShown();

    // Layout and painting (ZelvorinEditorLayout.cpp)
    void layoutEditor();
    void layoutContent();
    void updateTitle();
    void paintHeader(juce::Graphics& g);
    void paintStartupOverlay(juce::Graphics& g);
    void paintNotesLine(juce::Graphics& g);
    void requestStillBackground();

    // Presets and menus
    void showNameMenu();
    void showThemeMenu();
    void showSettingsMenu();
    // The theme and settings menus: the choice goes to handleMenuResult.
    void showChoiceMenu(juce::PopupMenu menu, juce::Component& target);
    // Where the header's menus open: inside the window, so that the keys stay
    // with the plug-in and closing the window closes its own menus only.
    juce::PopupMenu::Options menuOptions(juce::Component& target);
    // The text box of this window that has the keys, or had them last.
    juce::Component* componentWithTheKeys() const;
    // After a menu: the keys go back to hadKeys (the component that had them
    // when the menu opened), unless the choice gave them to something else.
    void keysBackAfterMenu(juce::Component* hadKeys, int closingsForOtherWindowsAtOpen);
    // The same after the menu of one of the window's text boxes, whose window this is.
    void keysBackAfterTextBoxMenu(juce::Component& menuWindow);
    void showSavePopover();
    juce::String checkPresetName(const juce::String& text) const;
    void savePresetFromPopover();
    void saveNamedPreset();
    // True when the build of the preset was requested; otherwise a notice says why not.
    bool loadPreset(const juce::String& id);
    // loadPreset without the notice: false with the reason in error (empty when
    // there is nothing to say, as for an id that was never a preset).
    bool startLoadingPreset(const juce::String& id, juce::String& error);
    void askBeforeLoading(const juce::String& id);
    void stepPreset(int delta);
    void openPresetExplorer();
    void handleExplorerLoad(PresetExplorer::LoadMode mode);
    void handleExplorerRename(const juce::String& id, const juce::String& newName);
    void handleExplorerDelete(const juce::String& id);
    void closeExplorerAfterLoad();
    // The effect from before the explorer opened was saved as newId.
    void markSnapshotSaved(const juce::String& newId, const juce::String& savedName);
    // Rebuilds the effect from before the explorer opened, in place of a preview.
    void restoreEffectBeforeExplorer();
    // The name menu's choice: 0 dismissed, -1 the explorer, n the preset presetIds[n - 1].
    void handleNameMenuResult(int result, const juce::StringArray& presetIds);

    //==============================================================================
    // State. Public so that the window's tests and the preset flows can read
    // it; only the window itself writes it.
    Clock clock;
    double now() const { return clock(); }

    // Made before every child, so that the plug-in keeps its X errors from
    // the host until the window, and the native window that held it, have gone.
    WindowXErrorTrap windowTrap{*this};

    ZelvorinProcessor& processor;
    PresetLibrary& presetLibrary;
    // Shared with each menu of the window: JUCE deletes a menu on the message loop
    // after its window has gone, and the menu draws with this until then.
    std::shared_ptr<DiscLookAndFeel> ownedLookAndFeel = std::make_shared<DiscLookAndFeel>();
    DiscLookAndFeel& lookAndFeel = *ownedLookAndFeel;
    juce::OpenGLContext glContext;
    DiscRenderer renderer{glContext};
    juce::Image stillBackground;
    // The software picture takes about half a second for the disc: it is drawn
    // off the message thread while the window paints the plain background colour.
    bool drawingStillBackground = false;
    ScopeAnalyser scopeAnalyser;
    DiscState discState;

    int themeId = 2;
    double openTime = 0.0, lastTick = 0.0;
    double nextFooterUpdate = 0.0, nextPoll = 0.0;
    double leadIn = 0.0, revealDuration = 0.8;
    float revealAlpha = 0.0f;
    float introFade = 0.0f;
    float introProgress = 0.0f;
    bool revealing = true;
    bool firstEditor = false;

    struct Drawing
    {
        float resolution = 0.5f;
        int fps = 30;
        int idleHz = 10;
        bool still = false;
    };
    Drawing drawing;
    int timerHz = 30;
    int drawingVersion = -1;
    bool windowHidden = false;   // the host hid or minimised the window
    bool closing = false;        // the destructor has begun
    bool reattachOpenGL = false; // the OpenGL context went while the window was hidden

    int statusKind = Status::idle;
    bool hasEffect = false;
    bool lastBuildFailed = false;
    bool signalPresent = false;
    bool modified = false;
    juce::String effectName, presetId;
    int titleX = 156;
    int statePillX = 0;         // left edge of the header's state pill, set by updateTitle
    bool stateWordShown = true; // the pill shows its word, not only its dot; set by updateTitle

    // Children, in the order the constructor creates them.
    juce::Component wordmark;
    ThemeChip themeChip{"Theme"};
    IconButton settingsButton{7, "Settings"};
    NameButton nameButton{"Effect name"};
    IconButton previousButton{0, "Previous preset"};
    IconButton nextButton{1, "Next preset"};
    IconButton renameButton{2, "Pick another name"};
    juce::TextButton hearOriginalButton{"Hear original"};
    juce::TextButton codeButton{"Code"};
    juce::TextButton presetsButton{"Presets"};
    juce::TextButton saveButton{"Save preset"};
    // Holds what the open code panel covers (the status panel, the cards, the
    // examples, the details and "Reset controls"), so that it can all go while
    // the panel is open without touching the children's own visibility. It
    // covers the whole window, so the children's bounds are the window's.
    juce::Component contentLayer;
    PaintedPanel statusPanel;
    juce::TextButton statusButton;
    std::array<std::unique_ptr<ControlCard>, ZelvorinProcessor::numKnobs> cards;
    PaintedPanel examplesPanel;
    juce::OwnedArray<juce::TextButton> exampleButtons;
    PaintedPanel detailsPanel;
    juce::TextEditor detailsBox;
    PaintedPanel codePanel;
    juce::TextEditor codeBox;
    juce::TextButton testCodeButton{"Test edited code"};
    juce::TextButton closeCodeButton{"Close"};
    // Shows its hint also while it has the focus, which it often has when empty.
    HintTextEditor requestBox;
    ExpandButton expandButton{"Expand"};
    ActionButton actionButton{"Action"};
    LinkButton editRequestButton{"Edit request", false, true};
    LinkButton resetControlsButton{"Reset controls", false, true};
    Callout callout;
    Popover popover;
    PaintedPanel noticePanel;
    PresetExplorer explorer{presetLibrary};
    HowItWorks tour;

    // Without a tooltip window none of the children's tooltips would show.
    // It lives only while the window is on the screen: it asks the server
    // where the pointer is eight times a second.
    std::optional<juce::TooltipWindow> tooltipWindow{std::in_place, this};

    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> bypassAttachment;

    juce::String stateWord;
    juce::Colour stateWordColour{0x00000000};
    juce::String footerText;
    juce::String notesText;
    juce::String eyebrow, heading, body;
    juce::Colour accentColour{0x00000000};
    bool showLevelMeter = false, showSpinner = false;
    // The meter's bars as last repainted, in half pixels: still bars need no frame.
    std::array<int, 4> meterShown{};
    juce::String statusMessage;
    int contentBase = 510;
    juce::Rectangle<int> composerBounds;
    bool requestBoxFocused = false;    // as the composer's outline was last drawn
    bool requestBoxWantsFocus = false; // takes the focus as soon as it shows again
    bool expanded = false;
    bool knobsMoved = false;
    double calloutHideTime = 0.0;
    juce::AttributedString calloutText; // what the callout shows, as showCallout measured it

    int awaitingReply = 0;
    int actionStep = 0;
    juce::String failedRequest;
    bool replyReady = false;
    bool buildPending = false;
    double nextClipboardPoll = 0.0;
    int hintStep = 1;

    struct ComposerLayout
    {
        float current = 0.0f, from = 0.0f, target = 0.0f;
        double startTime = 0.0;
    };
    ComposerLayout composerLayout;

    juce::String pendingPresetId;
    juce::String noticeText;
    double noticeHideTime = 0.0;
    juce::String noticeAfterReveal; // a notice from the opening, shown once the children are seen
    Snapshot previewSnapshot;
    juce::StringArray browseOrder;
    juce::String browseContext;
    ExplorerContext explorerContext;
    bool previewing = false;
    // The build under way is a preset's, or puts back the effect from before
    // the explorer opened. It often lands after the explorer closed; it
    // answers no request of the musician's, so it leaves the request box as it was.
    bool buildKeepsRequest = false;

    // A click on a text box gives it the keys, whatever the window manager does.
    FocusKeeper focusKeeper{this};

    // The clipboard is read off the message thread; a press of the step button
    // waits for a read that started after it (pasteRequested) instead of blocking.
    bool pasteRequested = false;
    // Tells the window that the server drew it again, as it does when it shows after being hidden.
    ExposeWatcher exposeWatcher{*this, [this] { resumeIfShown(); }};
    // JUCE's repaint timer of the native window stands still while the window is hidden.
    VBlankPause vBlankPause{*this};
    // JUCE's text boxes blink their carets on timers of their own for their
    // whole life, with the keys or not: the boxes whose carets go while hidden.
    juce::Array<juce::Component::SafePointer<juce::TextEditor>> caretsWhileShown;

    // Last, so that its reader thread has stopped before anything it reports to goes.
    ClipboardWatcher clipboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ZelvorinEditor)
};
