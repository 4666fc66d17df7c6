#include "editor/ZelvorinEditor.h"

void ZelvorinEditor::onActionButton() {}

void ZelvorinEditor::updateActionButton() {}

void ZelvorinEditor::pollClipboard() {}

void ZelvorinEditor::pasteReply() {}
