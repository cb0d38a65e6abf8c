// Screenshots of the right card with the machine's own fonts (not a test: run it and look):
// a family without faces, the family with the most faces, a CJK family, an emoji family, the
// family with the most OpenType features, and chosen faces of families whose styles Qt lists
// under the family ("Condensed Black", "Bold Italic", "Bold Oblique"). Written as
// detail-<what>.png into the folder given (default /tmp). The data folder is a temporary one;
// QUIRELLE_CATALOG may name a catalog file to start from instead of scanning.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <string>

#include "appdir.h"
#include "detail/detail_panel.h"
#include "detail/facts_section.h"
#include "window/font_list.h"
#include "window/main_window.h"
#include "model/session.h"
#include "detail/specimen_tools.h"
#include "detail/specimen_view.h"
#include "store.h"

using quirelle::app::MainWindow;
using quirelle::app::ss;
using quirelle::catalog::FamilyRecord;

namespace {

const FamilyRecord* find(const MainWindow& w, const std::string& name) {
    for (const auto& f : w.session().family_catalog().families())
        if (f.name == name) return &f;
    return nullptr;
}

void shoot(MainWindow& w, const QString& out, const std::string& family, const std::string& what,
           const std::string& weight = {}) {
    if (!find(w, family)) {
        std::fprintf(stderr, "no family %s\n", family.c_str());
        return;
    }
    w.session().filters().set_search("");
    w.session().selection().select(family);
    if (!weight.empty()) {
        const int i = w.detail().weight_picker()->findText(QString::fromStdString(weight));
        if (i < 0) {
            std::fprintf(stderr, "%s has no face %s\n", family.c_str(), weight.c_str());
            return;
        }
        w.detail().weight_picker()->setCurrentIndex(i);
        emit w.detail().weight_picker()->activated(i);
    }
    QTest::qWait(80);
    const QString path = QStringLiteral("%1/detail-%2.png").arg(out, QString::fromStdString(what));
    w.right_card()->grab().save(path);
    const auto* spec = w.detail().specimen();
    if (spec->face()) {
        std::printf("%s  %s / %s -> %s #%d\n", qPrintable(path), family.c_str(),
                    qPrintable(w.detail().weight_picker()->currentText()),
                    spec->face()->path.c_str(), spec->face()->index);
    } else {
        const QFont f = spec->fallback_font();
        const QFontInfo info(f);
        std::printf("%s  %s / %s -> asked %s [%s] w%d i%d; drawn %s [%s] w%d i%d\n",
                    qPrintable(path), family.c_str(),
                    qPrintable(w.detail().weight_picker()->currentText()), qPrintable(f.family()),
                    qPrintable(f.styleName()), f.weight(), f.italic(), qPrintable(info.family()),
                    qPrintable(info.styleName()), info.weight(), info.italic());
    }
}

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toLocal8Bit());
    QApplication qapp(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/tmp");
    {
        quirelle::store::Store s;
        s.set_setting("setup_complete", "1");
        s.close();
    }
    const QByteArray seed = qgetenv("QUIRELLE_CATALOG");
    if (!seed.isEmpty())
        QFile::copy(QString::fromLocal8Bit(seed),
                    QString::fromStdString(quirelle::store::APP_DIR().string()) + "/catalog.json");

    MainWindow w;
    w.resize(1360, 1900);
    w.show();
    if (!QTest::qWaitFor([&] { return w.catalog_applied_once(); }, 900000)) {
        std::fprintf(stderr, "no catalog\n");
        return 1;
    }
    const FamilyRecord* stub = nullptr;
    const FamilyRecord* large = nullptr;
    const FamilyRecord* features = nullptr;
    for (const auto& f : w.session().family_catalog().families()) {
        if (!stub && f.faces.empty()) stub = &f;
        if (!large || f.faces.size() > large->faces.size()) large = &f;
        if (!features || f.ot_labels.size() > features->ot_labels.size()) features = &f;
    }
    // Copies: selecting refreshes nothing in the list, but keep the names safe anyway.
    const std::string stub_name = stub ? stub->name : "";
    const std::string large_name = large ? large->name : "";
    const std::string features_name = features ? features->name : "";

    if (!stub_name.empty()) {
        shoot(w, out, stub_name, "stub");
        shoot(w, out, stub_name, "stub-bold-italic", "Bold Italic");
    }
    shoot(w, out, large_name, "large");
    shoot(w, out, "Noto Sans CJK JP", "cjk");
    shoot(w, out, "Noto Color Emoji", "emoji");
    shoot(w, out, features_name, "features");
    shoot(w, out, "Noto Sans", "noto-condensed-black", "Condensed Black");
    shoot(w, out, "Noto Sans", "noto-bold-italic", "Bold Italic");
    shoot(w, out, "DejaVu Sans", "dejavu-bold-oblique", "Bold Oblique");
    shoot(w, out, "Nimbus Sans", "nimbus-bold-italic", "Bold Italic");
    shoot(w, out, "Inter", "inter-black-italic", "Black Italic");
    w.session().settings().set_theme("dark");
    shoot(w, out, "Noto Serif", "dark-noto-serif-semicondensed-light",
          "SemiCondensed Light Italic");
    // The specimen tools, and scripts drawn from their files, in both themes.
    for (const char* theme : {"light", "dark"}) {
        w.session().settings().set_theme(theme);
        const std::string t = theme;
        shoot(w, out, "DejaVu Serif", t + "-serif");
        w.session().filters().set_preview("مرحبا بالعالم، هذا نص عربي");
        shoot(w, out, "Noto Sans Arabic", t + "-arabic");
        w.session().filters().set_preview("永和九年，岁在癸丑 ひらがな カタカナ");
        shoot(w, out, "Noto Sans CJK JP", t + "-cjk");
        w.session().filters().set_preview("😀 🌍 🎉 🦊 🍕");
        shoot(w, out, "Noto Color Emoji", t + "-emoji");
        w.session().filters().set_preview("");
        if (find(w, "Inter")) {
            w.session().selection().select("Inter");
            // The variable file's face, where the family has one.
            QComboBox* picker = w.detail().weight_picker();
            for (int i = 0; i < picker->count(); ++i) {
                picker->setCurrentIndex(i);
                emit picker->activated(i);
                if (w.detail().current_face()->path.find(".var.") != std::string::npos) break;
            }
            auto& tools = *w.detail().tools();
            tools.set_feature("ss01", true);
            tools.set_feature("cv05", true);
            tools.set_axis("wght", 780);
            tools.set_axis("slnt", -6);
            const std::string face = ss(picker->currentText());
            shoot(w, out, "Inter", t + "-inter-tools", face);
            w.detail().waterfall_toggle()->setChecked(true);
            shoot(w, out, "Inter", t + "-inter-waterfall", face);
            w.detail().waterfall_toggle()->setChecked(false);
            tools.set_feature("ss01", false);
            tools.set_feature("cv05", false);
        }
    }
    // The facts of three very different faces, and Inter's copies (static and variable files),
    // in both themes.
    if (!w.detail().facts()->open()) w.detail().facts()->fold_button()->click();
    for (const char* theme : {"light", "dark"}) {
        w.session().settings().set_theme(theme);
        const std::string t = theme;
        struct Shot {
            const char* family;
            const char* face;
            const char* what;
        };
        for (const Shot& shot : {Shot{"Noto Sans", "Regular", "noto"},
                                 Shot{"C059", "Roman", "c059"}, Shot{"Inter", "", "inter"}}) {
            if (!find(w, shot.family)) continue;
            w.session().selection().select(shot.family);
            QComboBox* picker = w.detail().weight_picker();
            for (int i = 0; i < picker->count(); ++i) {
                if (*shot.face && picker->itemText(i) != QLatin1String(shot.face)) continue;
                picker->setCurrentIndex(i);
                emit picker->activated(i);
                // Inter: the first face drawn from the variable file.
                if (*shot.face || w.detail().current_face()->path.find(".var.") !=
                                      std::string::npos)
                    break;
            }
            // The card's column gains its scroll bar and lays out again: wait for both.
            QTest::qWait(600);
            const QString path = QStringLiteral("%1/detail-facts-%2-%3.png")
                                     .arg(out, QString::fromStdString(t), QLatin1String(shot.what));
            w.detail().facts()->grab().save(path);
            std::printf("%s\n", qPrintable(path));
        }
    }
    std::printf("stub=%s large=%s (%zu faces) features=%s\n", stub_name.c_str(), large_name.c_str(),
                large ? large->faces.size() : 0, features_name.c_str());
    // Keep the cache for later runs.
    QFile::copy(QString::fromStdString(quirelle::store::APP_DIR().string()) + "/catalog.json",
                out + "/detail-catalog.json");
    return 0;
}
