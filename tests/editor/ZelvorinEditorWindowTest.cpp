#include "editor/ZelvorinEditorTestSupport.h"

using namespace zelvorin::test;

namespace
{
class ZelvorinEditorWindow : public EditorFixture
{
};

TEST_F(ZelvorinEditorWindow, SnapshotsEveryTheme)
{
    openEditor(false);
    finishReveal();
    for (const int id : getThemeIds())
    {
        editor->handleMenuResult(id + 1);
        saveSnapshot(snapshot(), "window-" + getTheme(id).key);
    }
}
} // namespace
