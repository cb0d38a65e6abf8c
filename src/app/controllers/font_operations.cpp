#include "controllers/font_operations.h"

#include <QDir>
#include <QFileDialog>
#include <QFontDatabase>
#include <QWidget>

#include <cstdio>
#include <exception>

#include "catalog/cache.h"
#include "controllers/catalog_controller.h"
#include "controllers/scan_controller.h"
#include "dialogs/install_dialog.h"
#include "dialogs/removal_dialog.h"
#include "face_cache.h"
#include "install.h"
#include "model/session.h"
#include "rules/install_review.h"
#include "rules/removal.h"
#include "support/guard.h"
#include "support/widgets.h"
#include "uninstall.h"

namespace quirelle::app {

FontOperations::FontOperations(Session& session, CatalogController& catalog,
                               std::shared_ptr<render::FaceCache> faces, const UiFonts& fonts,
                               QWidget* window)
    : QObject(window),
      session_(session),
      catalog_(catalog),
      faces_(std::move(faces)),
      fonts_(fonts),
      window_(window) {}

// ---- Installing ----

void FontOperations::add_fonts(bool folder) {
    if (closed_) return;
    QStringList chosen;
    if (choose_font_paths) {
        chosen = choose_font_paths(folder);
    } else if (folder) {
        const QString dir = QFileDialog::getExistingDirectory(
            window_, QStringLiteral("Add a folder of fonts"), QDir::homePath());
        if (!dir.isEmpty()) chosen << dir;
    } else {
        // Upper-case patterns too: the toolkit's own dialog matches patterns by case.
        chosen = QFileDialog::getOpenFileNames(
            window_, QStringLiteral("Add fonts"), QDir::homePath(),
            QStringLiteral("Fonts and zip archives (*.ttf *.otf *.ttc *.otc *.zip *.TTF *.OTF "
                           "*.TTC *.OTC *.ZIP);;All files (*)"));
    }
    std::vector<std::string> paths;
    for (const QString& p : chosen) paths.push_back(QDir::toNativeSeparators(p).toStdString());
    install_paths(paths);
}

void FontOperations::install_selected() {
    const catalog::FamilyRecord* family = session_.selection().selected_family();
    if (!family) return;
    std::vector<std::string> paths;
    for (const auto& face : family->faces) paths.push_back(face.path);
    install_paths(paths);
}

void FontOperations::install_paths(const std::vector<std::string>& chosen) {
    const std::vector<std::string> paths = rules::unique_paths(chosen);
    if (closed_ || paths.empty()) return;
    if (auto* open = window_->findChild<InstallDialog*>()) {
        open->raise();
        open->activateWindow();
        return;
    }
    // The plan compares against the installed fonts: without them it would take a system
    // font for a new one.
    if (!catalog_.applied_once()) {
        session_.set_status(
            QStringLiteral("Still reading the installed fonts — add fonts once they are listed."));
        return;
    }
    auto* dlg = InstallDialog::open(paths, session_.family_catalog().shared_catalog(),
                                    session_.family_catalog().generation(),
                                    session_.settings().theme(), fonts_, window_);
    connect(dlg, &InstallDialog::installed, this, [this](const InstallOutcome& outcome) {
        guarded("install", [this, &outcome] { after_install(outcome); });
    });
}

void FontOperations::after_install(const InstallOutcome& outcome) {
    const QString report = qs(install::status_text(outcome.plan, outcome.result));
    if (!outcome.result.installed.empty()) {
        if (!outcome.update || outcome.generation != session_.family_catalog().generation()) {
            // Another catalog came in while installing (or the update failed): read the
            // folders again rather than add to a catalog the update was not made from.
            uninstall::broadcast_font_change();
            faces_->forget(outcome.result.installed);
            catalog_.rescan();
            session_.set_status(report);
            return;
        }
        std::optional<catalog::CatalogFacts> facts = session_.family_catalog().facts();
        catalog::CatalogDocument doc = session_.family_catalog().take_catalog();
        if (facts)
            catalog::apply_installed(doc, *facts, *outcome.update);
        else
            catalog::apply_installed(doc, *outcome.update);
        take_updated_catalog(std::move(doc), std::move(facts), outcome.result.installed);
        if (!outcome.result.faces.empty())
            session_.selection().select(outcome.result.faces.front().family);
    }
    session_.set_status(report);
}

// ---- Removal ----

void FontOperations::confirm_remove() {
    const catalog::FamilyRecord* family = session_.selection().selected_family();
    if (closed_ || !family) return;
    open_removal(*family);
}

void FontOperations::confirm_remove_file(const std::string& path) {
    const catalog::FamilyRecord* family = session_.selection().selected_family();
    if (closed_ || !family) return;
    // The family's faces of that file, library copies included; the review plans those alone.
    catalog::FamilyRecord one = session_.family_catalog().with_copies(*family);
    std::erase_if(one.faces, [&path](const catalog::FaceRef& face) { return face.path != path; });
    if (!one.faces.empty()) open_removal(one);
}

void FontOperations::open_removal(const catalog::FamilyRecord& family) {
    auto* dlg = RemovalDialog::open(family, session_.settings().theme(), fonts_, window_);
    connect(
        dlg, &RemovalDialog::removed, this,
        [this](const QString& name, const std::set<std::string>& removed, const QString& report) {
            guarded("remove", [&] { after_removal(ss(name), removed, report); });
        });
}

void FontOperations::after_removal(const std::string& family, const std::set<std::string>& removed,
                                   const QString& report) {
    if (!removed.empty()) {
        // The faces drawn from the files that went, by the paths the catalog knows them by.
        std::vector<std::string> gone;
        if (const catalog::FamilyRecord* f = session_.family_catalog().family(family))
            for (const auto& face : f->faces)
                if (removed.contains(rules::removal_key(face.path))) gone.push_back(face.path);
        std::optional<catalog::CatalogFacts> facts = session_.family_catalog().facts();
        catalog::CatalogDocument doc = session_.family_catalog().take_catalog();
        rules::prune_catalog(doc, family, removed);
        if (facts) {
            auto went = [&removed](const std::string& path) {
                return removed.contains(rules::removal_key(path));
            };
            std::erase_if(facts->faces, [&](const auto& f) { return went(f.path); });
            std::erase_if(facts->problems, [&](const auto& p) { return went(p.path); });
        }
        take_updated_catalog(std::move(doc), std::move(facts), gone);
    }
    session_.set_status(report);
}

// ---- After the files changed ----

void FontOperations::take_updated_catalog(catalog::CatalogDocument doc,
                                          std::optional<catalog::CatalogFacts> facts,
                                          const std::vector<std::string>& changed) {
    try {
        if (facts)
            catalog::save_catalog(doc, *facts);
        else
            catalog::save_catalog(doc);
    } catch (const std::exception& e) {
        // The old cache stays; it no longer matches the font folders, so the next start
        // rescans. The window goes on with the updated catalog.
        std::fprintf(stderr, "quirelle: saving the updated catalog failed: %s\n", e.what());
    }
    // On the event loop's thread: fontconfig's configuration is process-wide, and the list
    // and the detail card ask it questions while they draw.
    uninstall::broadcast_font_change();
    reload_toolkit_fonts(doc.files);
    // A replaced file keeps its path: the faces drawn from the old bytes must go.
    faces_->forget(changed);
    catalog_.apply_catalog(std::move(doc), "Updated", std::move(facts));
    // A scan that was already reading the folders would bring removed files back, or miss
    // installed ones, when it ends; have a fresh one follow it.
    if (catalog_.scanner().running()) catalog_.rescan();
}

void FontOperations::reload_toolkit_fonts(const catalog::FileSignature& files) {
    // The toolkit reads the system's font list once and keeps it; the one public way to make
    // it read the list again is to drop an application font. So add one of the catalog's
    // fonts and drop it at once: the toolkit then lists what the system lists now.
    int tries = 0;
    for (const auto& [path, mtime] : files) {
        if (++tries > 8) break;
        const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
        if (id < 0) continue;
        QFontDatabase::removeApplicationFont(id);
        break;
    }
}

}  // namespace quirelle::app
