// Qt scales for the screen's DPI on its own on Linux.

#include "dpi.h"

namespace quirelle {

void enable_dpi() {}

}  // namespace quirelle
