#pragma once
// The first-run phrase dialog: the user's own sample text for every font in the list. Return
// means Save and Escape means Skip; the window's own close control writes nothing.

#include <QDialog>

#include <functional>
#include <string>

#include "support/widgets.h"

class QLineEdit;

namespace quirelle::app {

class Filters;
class Settings;

class SetupDialog : public QDialog {
    Q_OBJECT

public:
    // Shows the dialog (unless it was answered before and `force` is false) and returns once
    // it has closed. `on_shown` (tests, the screenshot mode) sees it before it waits.
    static void ask(Settings& settings, Filters& filters, const UiFonts& fonts, QWidget* window,
                    bool force, const std::function<void(QDialog*)>& on_shown);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    SetupDialog(Settings& settings, Filters& filters, const UiFonts& fonts, QWidget* window);
    void save();
    void skip();

    Settings& settings_;
    Filters& filters_;
    QLineEdit* entry_ = nullptr;
};

// The saved phrase, when there is one, becomes the preview phrase.
void apply_saved_phrase(const Settings& settings, Filters& filters);

}  // namespace quirelle::app
