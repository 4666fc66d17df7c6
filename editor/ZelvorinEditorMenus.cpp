#include "editor/ZelvorinEditor.h"

// The name, theme and settings menus. Empty until they are written here.

void ZelvorinEditor::showNameMenu() {}

void ZelvorinEditor::showThemeMenu() {}

void ZelvorinEditor::showSettingsMenu() {}
