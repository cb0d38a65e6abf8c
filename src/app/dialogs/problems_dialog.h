#pragma once
// The files the scans could not read, each with its reason, as text the user can select and
// copy whole.

#include <QDialog>

#include <vector>

#include "catalog/catalog_facts.h"
#include "support/widgets.h"
#include "theme.h"

class QPlainTextEdit;
class QPushButton;

namespace quirelle::app {

class ProblemsDialog : public QDialog {
    Q_OBJECT

public:
    // Shows the dialog (deleted on close).
    static ProblemsDialog* open(const std::vector<catalog::FileProblem>& problems,
                                const theme::Theme& t, const UiFonts& fonts, QWidget* window);

    // For tests.
    QPlainTextEdit* list() const { return list_; }
    QPushButton* copy_button() const { return copy_; }

private:
    explicit ProblemsDialog(QWidget* window) : QDialog(window) {}

    QPlainTextEdit* list_ = nullptr;
    QPushButton* copy_ = nullptr;
};

}  // namespace quirelle::app
