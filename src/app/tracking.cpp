// Projects and licence tracking.
// TODO(tracking): the tracking concern fills these stand-ins.

#include "quirelle_app.h"

namespace quirelle::app {

void QuirelleApp::_refresh_project_lists() {}
void QuirelleApp::_on_active_project() {}
void QuirelleApp::_render_project_chips() {}
bool QuirelleApp::_stamp_active_project() {
    return false;
}

}  // namespace quirelle::app
