// The real window on a team server against the same annotations in the local file: how much
// later the window starts and has every annotation, and how soon a teammate's change shows.
// The data folder is APPDATA's, as the program's own (bench/team-window-start sets it).
//
//   bench_team_window fill HOST DB N    N of fontconfig's families annotated (note, tags,
//                                       ruling) in the local file, and the same copied up
//   bench_team_window local             a start on the local file
//   bench_team_window team HOST DB      a start connected to the server, then 20 changes by
//                                       a teammate, each timed until the window has it
//
// Prints, in milliseconds from the start of main():
//   painted=… annotated=… [seen_p50=… seen_max=…] rss_mb=… notes=…
// painted: the first list paint after the catalog; annotated: the window holds all N notes
// (on the server: its first reading has arrived); seen: a teammate's save returned until the
// window's copy has the new text.
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "controllers/team_store_controller.h"
#include "model/annotations.h"
#include "model/session.h"
#include "pg_store.h"
#include "store.h"
#include "team_store_local.h"
#include "window/font_list.h"
#include "window/main_window.h"

namespace {

using namespace quirelle;

long peak_rss_kb() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

std::vector<std::string> fontconfig_families(std::size_t most) {
    std::set<std::string> names;
    FcPattern* pattern = FcPatternCreate();
    FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, fields);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcChar8* family = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &family) == FcResultMatch)
            names.insert(reinterpret_cast<const char*>(family));
    }
    if (set) FcFontSetDestroy(set);
    FcObjectSetDestroy(fields);
    FcPatternDestroy(pattern);
    std::vector<std::string> out(names.begin(), names.end());
    if (out.size() > most) out.resize(most);
    return out;
}

store::ServerSettings server(const char* host, const char* db, const char* author) {
    store::ServerSettings s;
    s.host = host;
    s.dbname = db;
    s.user = "quirelle_test";
    s.author = author;
    return s;
}

int fill(const char* host, const char* db, std::size_t n) {
    store::Store local;
    local.set_setting("setup_complete", "1");
    store::LocalTeamStore mine(local, "bench");
    const auto families = fontconfig_families(n);
    const char* statuses[] = {"commercial", "personal", "check"};
    for (std::size_t i = 0; i < families.size(); ++i) {
        mine.save_note(families[i], "bench, tag" + std::to_string(i % 40),
                       "used for the " + std::to_string(i) + "th proof", 0);
        mine.save_license(families[i], {statuses[i % 3], "Foundry shop", "two seats"}, 0);
    }
    store::Store scratch(local.path().parent_path() / "scratch.db");
    store::PgTeamStore pg(server(host, db, "bench"), scratch);
    if (!pg.online()) {
        std::fprintf(stderr, "the server cannot be reached\n");
        return 1;
    }
    const auto report = pg.share_from(mine);
    std::printf("filled %zu families: %d notes, %d rulings on the server\n", families.size(),
                report.notes_copied, report.licenses_copied);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "fill" && argc > 4) return fill(argv[2], argv[3], std::stoul(argv[4]));
    const bool team = mode == "team" && argc > 3;
    if (!team && mode != "local") {
        std::fprintf(stderr, "usage: bench_team_window fill HOST DB N | local | team HOST DB\n");
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quirelle"));
    std::size_t expected = 0;
    {
        store::Store local;
        expected = local.all_notes().size();
        if (team) {
            // The server the program was connected to when it closed, as the dialog stores it.
            local.set_setting("team_host", argv[2]);
            local.set_setting("team_dbname", argv[3]);
            local.set_setting("team_user", "quirelle_test");
            local.set_setting("team_author", "bench");
            local.set_setting("team_connected", "1");
        }
    }

    app::MainWindow window;
    window.resize(1360, 880);
    double painted = -1, annotated = -1;
    struct Painted : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) seen = true;
            return false;
        }
    } paint;
    window.list().canvas()->installEventFilter(&paint);
    auto& annotations = window.session().annotations();
    const auto all_in = [&] {
        return annotations.notes().size() >= expected && (!team || window.team_store().connected());
    };
    QObject::connect(&window, &app::MainWindow::catalogApplied, &window, [&] {
        paint.seen = false;
        QTimer::singleShot(0, &window, [&] {
            while (!paint.seen)
                QCoreApplication::processEvents(QEventLoop::AllEvents |
                                                QEventLoop::WaitForMoreEvents);
            if (painted < 0) painted = clock.nsecsElapsed() / 1e6;
        });
    });
    window.show();
    while (painted < 0 || !all_in()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        if (annotated < 0 && all_in()) annotated = clock.nsecsElapsed() / 1e6;
        if (clock.elapsed() > 120000) {
            std::fprintf(stderr, "the annotations never arrived\n");
            return 1;
        }
    }
    if (annotated < 0) annotated = clock.nsecsElapsed() / 1e6;

    std::vector<double> seen;
    if (team) {
        store::Store scratch(store::Store().path().parent_path() / "teammate.db");
        store::PgTeamStore teammate(server(argv[2], argv[3], "teammate"), scratch);
        const auto notes = annotations.notes();
        auto family = notes.begin();
        for (int i = 0; i < 20 && family != notes.end(); ++i, ++family) {
            const std::string text =
                "changed by a teammate " + std::to_string(getpid()) + "/" + std::to_string(i);
            const auto version = teammate.note(family->first);
            teammate.save_note(family->first, "", text, version ? version->row.version : 0);
            const qint64 saved = clock.nsecsElapsed();
            while (annotations.note(family->first).body != text &&
                   clock.nsecsElapsed() - saved < 10'000'000'000LL)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            seen.push_back((clock.nsecsElapsed() - saved) / 1e6);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

    std::printf("painted=%.0f annotated=%.0f", painted, annotated);
    if (!seen.empty()) {
        std::sort(seen.begin(), seen.end());
        std::printf(" seen_p50=%.0f seen_max=%.0f", seen[seen.size() / 2], seen.back());
    }
    std::printf(" rss_mb=%.0f notes=%zu\n", peak_rss_kb() / 1024.0, annotations.notes().size());
    std::fflush(stdout);
    window.close();
    return 0;
}
