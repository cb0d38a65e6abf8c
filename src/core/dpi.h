#pragma once
// Process DPI awareness, set before any window exists.

namespace quirelle {

// Windows: system DPI awareness through shcore's SetProcessDpiAwareness(1), else user32's
// SetProcessDPIAware; results are not examined. Elsewhere the toolkit handles scaling and
// this does nothing.
void enable_dpi();

}  // namespace quirelle
