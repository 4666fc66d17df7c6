#include "editor/ZelvorinEditor.h"

void ZelvorinEditor::timerCallback() {}

void ZelvorinEditor::setRevealAlpha(float alpha)
{
    revealAlpha = alpha;
}

void ZelvorinEditor::applyDrawingSettings() {}
