#pragma once
// The windows' side of the accessibility bridge: CWindowWnd reports its windows coming on screen,
// leaving it and taking or losing the input focus. The first window of a thread that comes on screen
// decides, once, whether the thread serves assistive technologies (see desktop_accessibility.h); until
// then, and when it does not, nothing connects to any bus.

namespace toolkit {
class CWindowWnd;
}

namespace toolkit::a11y {

void WindowShown(CWindowWnd& window);
void WindowHidden(CWindowWnd& window);
void WindowFocused(CWindowWnd& window, bool focused);

}  // namespace toolkit::a11y
