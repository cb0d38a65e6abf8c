#pragma once
// What changes the set of font files: installing (the review dialog and what follows it),
// removing a family's files, and bringing everything that knows the files up to date after
// either — the saved catalog, fontconfig and the toolkit's font list, the faces drawn from
// the files. The one place where the file set changes.

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog_facts.h"
#include "catalog/records.h"

class QWidget;

namespace quirelle::render {
class FaceCache;
}

namespace quirelle::app {

class CatalogController;
class Session;
struct InstallOutcome;
struct UiFonts;

class FontOperations : public QObject {
    Q_OBJECT

public:
    FontOperations(Session& session, CatalogController& catalog,
                   std::shared_ptr<render::FaceCache> faces, const UiFonts& fonts, QWidget* window);

    // "Add fonts…": asks for files and zip archives (or a folder) and installs them.
    void add_fonts(bool folder);
    // The install review for files, folders and zip archives.
    void install_paths(const std::vector<std::string>& paths);
    // "Install this font…" on a library family: its files.
    void install_selected();
    // The review dialog for removing the selected family.
    void confirm_remove();
    // The same for one file of the selected family (a copy of a style that several files offer).
    void confirm_remove_file(const std::string& path);
    // Stops offering anything new (the window is closing).
    void close() { closed_ = true; }

    // Test seam: stands in for the file dialog of "Add fonts…" (folder: the folder dialog).
    std::function<QStringList(bool folder)> choose_font_paths;

private:
    void after_install(const InstallOutcome& outcome);
    void open_removal(const catalog::FamilyRecord& family);
    void after_removal(const std::string& family, const std::set<std::string>& removed,
                       const QString& report);
    // Saves the updated catalog as the cache, tells the system and the toolkit, forgets the
    // faces of the changed files, applies the catalog ("Updated") and has a running scan
    // followed by a fresh one.
    // `facts`: those of the updated catalog's files, when the catalog had them.
    void take_updated_catalog(catalog::CatalogDocument doc,
                              std::optional<catalog::CatalogFacts> facts,
                              const std::vector<std::string>& changed);
    void reload_toolkit_fonts(const catalog::FileSignature& files);

    Session& session_;
    CatalogController& catalog_;
    std::shared_ptr<render::FaceCache> faces_;
    const UiFonts& fonts_;
    QWidget* window_;
    bool closed_ = false;
};

}  // namespace quirelle::app
