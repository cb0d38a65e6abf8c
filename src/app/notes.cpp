// The notes editor and saving.
// TODO(notes): the notes concern fills these stand-ins.

#include "quirelle_app.h"

namespace quirelle::app {

void QuirelleApp::_save_note() {
    // TODO(notes): write the selected family's notes and licence record.
}

bool QuirelleApp::_on_save_click() {
    _save_note();
    return true;
}

}  // namespace quirelle::app
