// The window's heartbeat: the reveal, the composer's animation, the
// background's state, the polls of the processor, the clipboard and the
// footer, and the timer's own rate.

#include "editor/ZelvorinEditor.h"

#include "core/DrawingSettings.h"
#include "editor/EditorGeometry.h"
#include "editor/widgets/EditorText.h"
#include "editor/StepLoopRules.h"

namespace
{
// Takes the carets of the text boxes under the component that have one, and notes the boxes.
void hideCarets(juce::Component& parent, juce::Array<juce::Component::SafePointer<juce::TextEditor>>& boxes)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* box = dynamic_cast<juce::TextEditor*>(child); box != nullptr && box->isCaretVisible())
        {
            box->setCaretVisible(false);
            boxes.add(box);
        }
        hideCarets(*child, boxes);
    }
}
} // namespace

void ZelvorinEditor::timerCallback()
{
    using EditorGeometry::easeInOut;
    using EditorGeometry::smoothstep;

    // A window off the screen asks for no frame: nobody would see it.
    if (getPeer() != nullptr && !isWindowViewable(*this))
    {
        pauseWhileHidden();
        return;
    }
    if (requestBoxWantsFocus && requestBox.isShowing())
        focusRequestBox();
    focusKeeper.windowIsOnTheScreen();
    focusKeeper.followTheScreensFocus();

    const double t = now();
    const auto dt = (float)juce::jlimit(0.0, 0.25, t - lastTick);
    lastTick = t;

    // Another window of the process may have changed these.
    if (getCurrentTheme().id != themeId)
        switchTheme();
    if (getDrawingSettingsVersion() != drawingVersion)
        applyDrawingSettings();

    if (revealing)
    {
        const double elapsed = t - openTime;
        // The first window keeps its start-up overlay up while a build runs, for at most 6 s.
        if (firstEditor && statusKind == Status::building && elapsed < 6.0)
            leadIn = std::max(leadIn, elapsed);

        introProgress = leadIn == 0.0 ? 1.0f : (float)juce::jlimit(0.0, 1.0, elapsed / std::max(leadIn, 1.4));
        const auto r = (float)juce::jlimit(0.0, 1.0, (elapsed - leadIn) / revealDuration);
        discState.intro = easeInOut(r);
        introFade = firstEditor ? 1.0f - smoothstep(r / 0.35f) : 0.0f;
        setRevealAlpha(smoothstep((r - 0.4f) / 0.6f));
        repaint();

        if (r >= 1.0f)
        {
            revealing = false;
            discState.intro = 1.0f;
            introFade = 0.0f;
            setRevealAlpha(1.0f);
            repaint();
            if (noticeAfterReveal.isNotEmpty())
                showNotice(std::exchange(noticeAfterReveal, {}));
        }
    }
    else
    {
        tour.countIfSeen();
    }

    if (std::abs(composerLayout.current - composerLayout.target) > 1.0e-4f)
    {
        const auto p = (float)juce::jlimit(0.0, 1.0, (t - composerLayout.startTime) * 2.0);
        composerLayout.current =
            p >= 1.0f ? composerLayout.target
                      : composerLayout.from + (composerLayout.target - composerLayout.from) * p;
        layoutEditor();
        repaint();
    }

    const auto& levels = scopeAnalyser.analyseScope(processor.scopeRing, dt);
    const bool signal = processor.hostPlaying.load() || levels.level > 0.02f;
    discState.time += dt;
    discState.low = levels.low;
    discState.mid = levels.mid;
    discState.high = levels.high;
    discState.level = levels.level;
    discState.kick = levels.kick;
    std::copy(levels.bands.begin(), levels.bands.end(), discState.spec.begin());
    const float busyGoal = statusKind == Status::building ? 1.0f : 0.0f;
    discState.busy += (1.0f - std::exp(-3.0f * dt)) * (busyGoal - discState.busy);
    const float turn = 5.0f * (1.0f - discState.intro) + 0.35f + (signal ? 1.8f : 0.0f) +
                       3.0f * discState.busy + 4.0f * discState.kick;
    discState.spin = std::fmod(discState.spin + dt * turn, DiscState::maxSpin);
    discState.theme = themeId;
    renderer.setState(drawing.still ? makeStillDiscState(discState.intro, themeId) : discState);

    if (signal != signalPresent)
    {
        signalPresent = signal;
        updateStatus();
        if (explorer.isVisible())
            explorer.setHeardPreset(presetId, signalPresent);
    }

    if (t >= nextPoll)
    {
        nextPoll = t + 0.15;
        if (processor.isModified() != modified || processor.knobsMovedFromHome() != knobsMoved)
            refreshFromProcessor();
    }

    if (actionStep == StepLoopRules::waitingForReply || actionButton.pulsing)
    {
        actionButton.pulsePhase = (float)(std::fmod(t, 1.6) / 1.6);
        actionButton.pulsing = actionStep == StepLoopRules::waitingForReply;
        actionButton.repaint();
    }

    // Every repaint costs a whole OpenGL frame, so the meter repaints only when
    // a bar moves by half a pixel; the spinner turns with the clock.
    if (showSpinner)
        statusPanel.repaint();
    if (showLevelMeter)
    {
        std::array<int, 4> bars{};
        const auto levels = meterLevels();
        for (size_t i = 0; i < bars.size(); ++i)
            bars[i] = juce::roundToInt(levels[i] * 22.0f);
        if (bars != meterShown)
        {
            meterShown = bars;
            statusPanel.repaint();
        }
    }

    if (statusKind == Status::building)
        repaint(160, 16, 460, 34);

    if (explorer.isVisible() && signalPresent)
        explorer.setHeardPreset(presetId, true);

    if (callout.isVisible() && t >= calloutHideTime)
        callout.setVisible(false);
    if (noticePanel.isVisible() && t >= noticeHideTime)
        noticePanel.setVisible(false);

    if (awaitingReply == 1 && t >= nextClipboardPoll)
    {
        nextClipboardPoll = t + 0.6;
        pollClipboard();
    }

    // The composer's outline is thicker while the request box has the focus.
    const bool focused = requestBox.hasKeyboardFocus(false);
    if (focused != requestBoxFocused)
    {
        requestBoxFocused = focused;
        repaint(composerBounds);
    }

    const bool moving = revealing || std::abs(composerLayout.current - composerLayout.target) > 1.0e-4f ||
                        statusKind == Status::building || (signalPresent && !drawing.still);
    const int rate = moving ? drawing.fps : drawing.idleHz;
    if (rate != timerHz)
    {
        timerHz = rate;
        startTimerHz(timerHz);
    }
    if (!(drawing.still && !revealing))
        glContext.triggerRepaint();

    if (t >= nextFooterUpdate)
    {
        nextFooterUpdate = t + 0.5;
        const auto text = processor.hostSummary() + dotSeparator + processor.getStatus().engineName;
        if (text != footerText)
        {
            footerText = text;
            repaint(composerBounds.getX(), composerBounds.getY() - 34, composerBounds.getWidth(), 24);
        }
    }
}

void ZelvorinEditor::setRevealAlpha(float alpha)
{
    revealAlpha = alpha;
    for (auto* child : getChildren())
        if (child != &requestBox && child != &expandButton && child != &editRequestButton &&
            child != &explorer && !(tooltipWindow.has_value() && child == &*tooltipWindow))
            child->setAlpha(alpha);
    layoutEditor();
}

void ZelvorinEditor::applyDrawingSettings()
{
    drawingVersion = getDrawingSettingsVersion();
    const auto settings = getDrawingSettings();
    drawing.resolution = settings.resolution;
    drawing.fps = settings.fps;
    drawing.still = settings.still;
    renderer.setRenderScale(juce::jlimit(0.25f, 1.0f, drawing.resolution));
    renderer.setStill(drawing.still);
    timerHz = drawing.fps;
    if (!windowHidden)
        startTimerHz(timerHz);
    glContext.triggerRepaint();
}

void ZelvorinEditor::pauseWhileHidden()
{
    // Nothing may draw: JUCE's OpenGL thread draws whenever a child repaints,
    // so the context goes until the window shows again.
    if (glContext.isAttached())
    {
        // Its window may be gone with the host's already.
        const XErrorTrap trap;
        glContext.detach();
        reattachOpenGL = true;
    }

    windowHidden = true;
    stopTimer();
    vBlankPause.pause();
    hideCarets(*this, caretsWhileShown);
    tooltipWindow.reset();
    focusKeeper.windowIsOffTheScreen();
}

void ZelvorinEditor::resumeIfShown()
{
    if (!windowHidden || !isWindowViewable(*this))
        return;

    // Until the new context has built its shaders the window paints its still
    // picture. One tick at once, so that the first frame shows the state as it
    // is now (a theme chosen meanwhile); the time spent hidden moves nothing.
    windowHidden = false;
    vBlankPause.resume();
    for (auto& box : caretsWhileShown)
        if (box != nullptr)
            box->setCaretVisible(true);
    caretsWhileShown.clear();
    if (!tooltipWindow.has_value())
        tooltipWindow.emplace(this);
    if (std::exchange(reattachOpenGL, false))
        glContext.attachTo(*this);
    lastTick = now();
    timerCallback();
    startTimerHz(timerHz);
}
