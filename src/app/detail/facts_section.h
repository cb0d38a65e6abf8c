#pragma once
// The detail card's facts: what the face's file says about itself (names, maker, licence,
// embedding rights, format, file), and the copies of a style that several files offer, with
// the one the system uses. Folded by default and remembered; the file is read only while
// the section is open.

#include <QWidget>

#include <string>

#include "catalog/records.h"
#include "support/widgets.h"

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace quirelle::app {

class Settings;
class FamilyCatalog;

class FactsSection : public QWidget {
    Q_OBJECT

public:
    FactsSection(Settings& settings, FamilyCatalog& catalog, const UiFonts& fonts, QWidget* parent);

    // The face shown: none clears the section.
    void show_face(const catalog::FamilyRecord* family, const catalog::FaceRef* face);
    void set_wrap(int wrap);

    // For tests.
    QPushButton* fold_button() const { return fold_; }
    bool open() const;
    // The rows as "Label: value" lines, then the copies' lines.
    QString plain_text() const;

signals:
    // "Remove…" on a copy: the removal review for that file alone.
    void removeFile(const QString& path);

private:
    void set_open(bool open);
    void fill();
    // The face shown kept where the family still has it (else its first face of the same
    // style, else its first face), after a new catalog was applied.
    void follow_catalog();
    void add_row(const QString& label, const QString& value, bool wrap_anywhere = false);

    Settings& settings_;
    FamilyCatalog& catalog_;
    const UiFonts& fonts_;
    // By name: the record goes when a new catalog is applied.
    std::string family_;
    catalog::FaceRef face_;
    bool has_face_ = false;
    bool licence_whole_ = false;  // "more" pressed for this face
    int wrap_ = 300;

    QPushButton* fold_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
};

}  // namespace quirelle::app
