/*
 * Compares two frame records, theme and spectrum included, and builds the still one, where the
 * audio values, busy and the spectrum keep their zero defaults because only four fields are set.
 */
#include "editor/background/DiscState.h"

bool operator==(const DiscState& a, const DiscState& b)
{
    return a.time == b.time && a.intro == b.intro && a.low == b.low && a.mid == b.mid && a.high == b.high &&
           a.level == b.level && a.kick == b.kick && a.busy == b.busy && a.spin == b.spin &&
           a.theme == b.theme && a.spec == b.spec;
}

bool operator!=(const DiscState& a, const DiscState& b)
{
    return !(a == b);
}

DiscState makeStillDiscState(float intro, int theme)
{
    DiscState still;
    still.time = 2.0f;
    still.intro = intro;
    still.spin = 0.6f;
    still.theme = theme;
    return still;
}
