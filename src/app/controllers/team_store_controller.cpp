/*
 * Lets the session read and edit a team server's notes, licence rulings and project uses through a
 * copy in memory, while a link talks to the server. connect_to makes the copy and the link; the
 * first accepted snapshot puts the session on the copy, and later ones replace its contents. An
 * edit goes from the session to the copy, which hands it to send and then changes itself; results
 * come back as events queued to the event loop and matched by link_id_. A refused edit puts the
 * server's row in the copy and the user's text in a Refusal held by the selection. Taking down
 * follows a fixed order: stop, session back to local, link, copy, because the session holds a bare
 * pointer to the copy.
 */
#include "controllers/team_store_controller.h"

#include <algorithm>
#include <functional>
#include <set>
#include <utility>

#include "model/annotations.h"
#include "model/selection.h"
#include "model/session.h"
#include "support/guard.h"
#include "text.h"

namespace quirelle::app {

using store::OutboxEntry;

// The server's shared kinds as last read, with our edits made on them since. Lives on the
// event loop; its writes never wait for the server.
class TeamStoreController::ServerCopy final : public store::TeamStore {
public:
    // Both callbacks are called without a test, so they must be set, and they run inside the edit
    // or the question itself.
    ServerCopy(std::function<void(OutboxEntry)> send, std::function<void(std::string)> ask_history)
        : send_(std::move(send)), ask_history_(std::move(ask_history)) {}

    // Replaces the rows and the author in one step, so an edit the snapshot does not contain
    // vanishes from view; on_snapshot compares the edit counts before it calls this. Histories
    // marked stale stay readable until take_history replaces them.
    void take(TeamSnapshot snapshot) {
        snap_ = std::move(snapshot);
        // A reading may follow a ruling: the histories held are read again when next asked.
        for (const auto& [family, rows] : history_) stale_.insert(family);
    }
    // Clearing both marks makes the answer current and lets a later snapshot lead to a new
    // question. An empty list is stored too, so a family without rulings counts as known and is
    // not asked about over and over.
    void take_history(const std::string& family, std::vector<store::Ruling> rows) {
        history_[family] = std::move(rows);
        stale_.erase(family);
        asked_.erase(family);
    }
    // The row as the server has it, after it refused our edit of it.
    void take_theirs(const TeamConflict& c) {
        const std::string& family = c.ours.family;
        // An absent row means the server holds none, so the key is erased instead of being left
        // with our text. Edits of the usage kinds change nothing here.
        if (c.ours.kind == OutboxEntry::Kind::note) {
            if (c.their_note)
                snap_.notes[family] = *c.their_note;
            else
                snap_.notes.erase(family);
        } else if (c.ours.kind == OutboxEntry::Kind::license) {
            if (c.their_license)
                snap_.licenses[family] = *c.their_license;
            else
                snap_.licenses.erase(family);
        }
    }

    const std::string& author() const override { return snap_.author; }

    std::map<std::string, store::SharedNote> notes() override { return snap_.notes; }
    std::optional<store::SharedNote> note(std::string_view family) override {
        const auto it = snap_.notes.find(std::string(family));
        if (it == snap_.notes.end()) return std::nullopt;
        return it->second;
    }

    // The row as written, at the version the edit started from: the next reading brings the
    // server's.
    store::Saved<store::SharedNote> save_note(std::string_view family, std::string_view tags,
                                              std::string_view body,
                                              std::int64_t base_version) override {
        OutboxEntry e = edit(OutboxEntry::Kind::note, family, base_version);
        e.note = {std::string(tags), std::string(body)};
        send_(e);
        const std::string key(family);
        // Blank tags together with a blank body mean deletion: the row goes and no row is
        // returned, yet the outcome is still saved. With the tag "serif" and an empty body the
        // note stays.
        if (text::is_blank(tags) && text::is_blank(body)) {
            snap_.notes.erase(key);
            return {store::SaveOutcome::saved, std::nullopt};
        }
        // Uses the entry's stamp and not a second now_stamp, so the row shown and the edit sent
        // agree on the time.
        store::SharedNote row{{store::strip_spaces(tags), std::string(body)},
                              {snap_.author, e.stamp, base_version}};
        snap_.notes[key] = row;
        return {store::SaveOutcome::saved, row};
    }

    std::vector<store::ProjectUse> usage() override { return snap_.usage; }
    bool add_usage(std::string_view family, std::string_view project) override {
        // The stripped name is what is sent, stored and compared. A name of spaces alone sends
        // nothing and gives false.
        const std::string name = store::strip_spaces(project);
        if (name.empty()) return false;
        OutboxEntry e = edit(OutboxEntry::Kind::usage_add, family, 0);
        e.project = name;
        send_(e);
        // Dropping first keeps one row for a family and project: adding the same project twice
        // renews its stamp and moves it to the end instead of listing it twice.
        drop_use(family, name);
        snap_.usage.push_back({std::string(family), name, e.stamp, {snap_.author, e.stamp, 0}});
        return true;
    }
    // Matches the name exactly, without the stripping add_usage does, so it must be given as
    // listed. The removal is sent even when the copy holds no such row.
    void remove_usage(std::string_view family, std::string_view project) override {
        OutboxEntry e = edit(OutboxEntry::Kind::usage_remove, family, 0);
        e.project = std::string(project);
        send_(e);
        drop_use(family, project);
    }

    std::map<std::string, store::SharedLicense> licenses() override { return snap_.licenses; }
    store::Saved<store::SharedLicense> save_license(std::string_view family,
                                                    const store::LicenseRecord& record,
                                                    std::int64_t base_version) override {
        OutboxEntry e = edit(OutboxEntry::Kind::license, family, base_version);
        e.license = record;
        send_(e);
        // The entry has gone out as given, while the copy keeps stripped fields. Testing the
        // stripped record is what makes one of spaces alone equal an empty LicenseRecord and so
        // clear the ruling.
        const store::LicenseRecord kept{store::strip_spaces(record.status),
                                        store::strip_spaces(record.source),
                                        store::strip_spaces(record.note)};
        const std::string key(family);
        if (kept == store::LicenseRecord{}) {
            snap_.licenses.erase(key);
            return {store::SaveOutcome::saved, std::nullopt};
        }
        store::SharedLicense row{kept, {snap_.author, e.stamp, base_version}};
        snap_.licenses[key] = row;
        return {store::SaveOutcome::saved, row};
    }
    // What is held (nothing at first); the link reads it from the server meanwhile.
    std::vector<store::Ruling> license_history(std::string_view family) override {
        const std::string key(family);
        const auto it = history_.find(key);
        // Asks when the family is unknown or stale, and insert yields false while a question is
        // still out, so three calls in a row send one question. Stale rows are returned meanwhile.
        if ((it == history_.end() || stale_.contains(key)) && asked_.insert(key).second)
            ask_history_(key);
        return it == history_.end() ? std::vector<store::Ruling>{} : it->second;
    }
    std::vector<store::Change> changes_since(std::int64_t) override { return {}; }

    // Fills the fields the kinds share and leaves the payload to the caller. stop uses it too, for
    // refused edits it stores, so author and stamp are those of the moment of the call.
    OutboxEntry edit(OutboxEntry::Kind kind, std::string_view family, std::int64_t base) const {
        OutboxEntry e;
        e.kind = kind;
        e.family = std::string(family);
        e.base_version = base;
        e.author = snap_.author;
        e.stamp = store::now_stamp();
        return e;
    }

private:
    void drop_use(std::string_view family, std::string_view project) {
        std::erase_if(snap_.usage, [&](const store::ProjectUse& u) {
            return u.family == family && u.project == project;
        });
    }

    std::function<void(OutboxEntry)> send_;
    std::function<void(std::string)> ask_history_;
    TeamSnapshot snap_;
    std::map<std::string, std::vector<store::Ruling>> history_;
    // stale_ names families whose held history is older than the last snapshot; asked_ names those
    // whose answer is still on its way.
    std::set<std::string> stale_, asked_;
};

namespace {

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

// These six fields are all that reaches the settings, which is how the password stays out of them.
TeamServerSetting setting_of(const TeamServer& s) {
    return {s.host, s.port, s.dbname, s.user, s.sslmode, s.author};
}

}  // namespace

TeamStoreController::TeamStoreController(Session& session, QObject* parent)
    : QObject(parent), session_(session) {
    // Settling a refusal also settles the outbox records kept for it. Without a link there is
    // nothing to tell, and the ids are dropped.
    connect(&session_.selection(), &Selection::refusalSettled, this,
            [this](const std::vector<std::int64_t>& kept) {
                if (!link_) return;
                for (const std::int64_t id : kept) link_->settle(id);
            });
}

TeamStoreController::~TeamStoreController() {
    stop();
}

TeamServer TeamStoreController::stored_server() const {
    const TeamServerSetting& s = session_.settings().team_server();
    TeamServer out;
    out.host = s.host;
    out.port = s.port;
    out.dbname = s.dbname;
    out.user = s.user;
    // An unset mode becomes "prefer", which is also libpq's own default, so the dialog has a
    // definite value to show.
    out.sslmode = s.sslmode.empty() ? "prefer" : s.sslmode;
    out.author = s.author;
    return out;
}

void TeamStoreController::connect_to(const TeamServer& server) {
    // The old link is closed first, while its copy still exists, because stop builds the entries
    // for open refusals from that copy.
    disconnect_from();
    session_.settings().set_team_server(setting_of(server));
    session_.settings().set_team_connected(true);
    server_name_ = qs(server.dbname.empty() ? std::string("the team server") : server.dbname);
    const std::uint64_t id = ++link_id_;
    // The count starts again with the link, as on_snapshot compares it with the edits_done that
    // this link reports.
    edits_sent_ = 0;
    stopped_ = false;
    copy_ = std::make_unique<ServerCopy>([this](OutboxEntry e) { send(std::move(e)); },
                                         [this](std::string family) {
                                             if (link_) link_->read_history(std::move(family));
                                         });
    // The link's events run on its thread: each is carried to the event loop, where a link
    // closed meanwhile is recognised by its id.
    const auto post = [this](std::function<void()> fn) {
        // With this as context and a queued connection, the function runs on the controller's
        // thread, and Qt discards it if the controller is destroyed first.
        QMetaObject::invokeMethod(
            this, [fn = std::move(fn)] { guarded("team store", fn); }, Qt::QueuedConnection);
    };
    TeamLink::Events events;
    events.snapshot = [this, id, post](TeamSnapshot s) {
        post([this, id, s = std::move(s)]() mutable { on_snapshot(id, std::move(s)); });
    };
    events.state = [this, id, post](bool online, int waiting) {
        post([this, id, online, waiting] { on_state(id, online, waiting); });
    };
    events.conflict = [this, id, post](TeamConflict c) {
        post([this, id, c = std::move(c)]() mutable { on_conflict(id, std::move(c)); });
    };
    events.failed = [this, id, post](std::string why) {
        post([this, id, why = qs(why)] { on_failed(id, why); });
    };
    events.history = [this, id, post](std::string family, std::vector<store::Ruling> rows) {
        post([this, id, family = std::move(family), rows = std::move(rows)]() mutable {
            if (id != link_id_ || !copy_) return;
            // Stored before the annotations are told, so a read of this family that follows finds
            // fresh rows and sends no further question.
            copy_->take_history(family, std::move(rows));
            if (connected_) session_.annotations().request_history(family);
        });
    };
    events.shared = [this, id, post](std::optional<store::ShareReport> r) {
        post([this, id, r] { on_shared(id, r); });
    };
    session_.set_status(QStringLiteral("Team store: connecting to %1…").arg(server_name_));
    link_ = open_team_link(server, session_.store().path(), std::move(events));
}

void TeamStoreController::leave() {
    // Cleared here and not in disconnect_from, which returns at once without a link and also
    // serves a change of server and a failure, where the wish to be connected stays.
    session_.settings().set_team_connected(false);
    disconnect_from();
}

void TeamStoreController::resume() {
    if (session_.settings().team_connected() && !link_) connect_to(stored_server());
}

void TeamStoreController::disconnect_from() {
    if (!link_) return;
    const bool was_connected = connected_;
    stop();  // while the window still reads the server's copy
    if (connected_) {
        session_.selection().forget_refusals();  // they wait in this server's outbox
        // The session must let go of the copy before copy_.reset() below frees it.
        session_.use_team_store(nullptr);
    }
    early_.clear();
    link_.reset();
    copy_.reset();
    // Events the closed link has already queued carry the old id and now fail the test in their
    // handlers.
    ++link_id_;
    connected_ = false;
    online_ = false;
    waiting_ = 0;
    // A link that never brought a reading did not move the session, so there is nothing to
    // announce. The signal comes after the fields are reset, so listeners read the final state.
    if (was_connected) {
        session_.set_status(QStringLiteral("Team store: left; notes and rulings are local again"));
        emit connectedChanged();
    }
}

void TeamStoreController::stop() {
    // stopped_ lets disconnect_from and the destructor follow an explicit stop without storing the
    // refusals a second time.
    if (!link_ || stopped_) return;
    stopped_ = true;
    // Refused edits not chosen on, as the boxes hold them now: kept in the outbox for the
    // next start, in place of the records they began as.
    if (connected_ && copy_) {
        for (auto& [family, r] : session_.selection().open_refusals()) {
            for (const std::int64_t id : r.kept) link_->settle(id);
            // While connected this draft comes from the server's copy, so comparing it with the
            // kept text shows what still differs. If just the tags differ, one note entry is
            // stored and no licence entry; if nothing differs, none is.
            const Draft theirs = session_.selection().draft_of(family);
            const auto keep = [&](store::OutboxEntry::Kind kind) {
                // The version is that of the row held now, not the one the refused edit started
                // from.
                store::OutboxEntry e =
                    copy_->edit(kind, family,
                                kind == store::OutboxEntry::Kind::note
                                    ? session_.annotations().note_version(family)
                                    : session_.annotations().license_version(family));
                e.note = {r.mine.tags, r.mine.body};
                e.license = {r.status.value_or(""), r.mine.license_source, r.mine.license_note};
                e.conflict = true;
                link_->keep_refused(std::move(e));
            };
            if (r.mine.tags != theirs.tags || r.mine.body != theirs.body)
                keep(store::OutboxEntry::Kind::note);
            // The status is compared by its presence alone: on_conflict sets it when the refused
            // edit was a ruling, and the drafts are compared by source and note.
            if (r.mine.license_source != theirs.license_source ||
                r.mine.license_note != theirs.license_note || r.status)
                keep(store::OutboxEntry::Kind::license);
        }
    }
    // Comes after the keep_refused calls, because a stopped link takes nothing more.
    link_->stop();
}

void TeamStoreController::share_local() {
    if (link_) link_->share_local();
}

void TeamStoreController::on_shared(std::uint64_t link,
                                    const std::optional<store::ShareReport>& report) {
    if (link != link_id_) return;
    QString text;
    if (!report) {
        text = QStringLiteral("Team store: the server cannot be reached; nothing was shared");
    } else {
        const auto& r = *report;
        // Words three counts with their own plurals: 1, 0 and 2 give "1 note, 0 rulings, 2 project
        // uses".
        const auto counts = [](int notes, int rulings, int uses) {
            const auto n = [](int count, const char* one, const char* many) {
                return QStringLiteral("%1 %2").arg(count).arg(
                    QString::fromUtf8(count == 1 ? one : many));
            };
            return n(notes, "note", "notes") + QStringLiteral(", ") +
                   n(rulings, "ruling", "rulings") + QStringLiteral(", ") +
                   n(uses, "project use", "project uses");
        };
        text = QStringLiteral("Team store: shared %1; kept the server's %2")
                   .arg(counts(r.notes_copied, r.licenses_copied, r.usage_copied),
                        counts(r.notes_kept, r.licenses_kept, r.usage_kept));
    }
    session_.set_status(text);
    emit shared(text);
}

void TeamStoreController::send(OutboxEntry edit) {
    if (!link_) return;
    // Counted before the link has the edit, so from here on a snapshot that does not include it is
    // refused.
    ++edits_sent_;
    link_->send(std::move(edit));
}

// With 3 edits sent, a snapshot with edits_done at 2 is dropped whole and one with 3 is taken. The
// first accepted one also switches the session over.
void TeamStoreController::on_snapshot(std::uint64_t link, TeamSnapshot snapshot) {
    if (link != link_id_ || !copy_) return;
    // A reading taken before our latest edits reached the server would undo them here.
    if (snapshot.edits_done < edits_sent_) return;
    copy_->take(std::move(snapshot));
    if (!connected_) {
        // The session moves to the copy only now that it has contents; until then it goes on
        // reading the local store.
        session_.use_team_store(copy_.get());
        connected_ = true;
        online_ = true;
        report();
        emit connectedChanged();
    } else {
        session_.annotations().refresh_shared();
    }
    // The list is emptied before the loop, and connected_ is true by now, so the refusals pass the
    // test that put them aside. They come after take, which would otherwise overwrite the rows
    // they bring.
    for (auto& c : std::exchange(early_, {})) on_conflict(link, std::move(c));
    emit refreshed();
}

void TeamStoreController::on_state(std::uint64_t link, bool online, int waiting) {
    if (link != link_id_) return;
    // The number of waiting edits can change while the link stays up or down, so the status is
    // rewritten on each event but the signal is sent on a flip alone.
    const bool changed = online != online_;
    online_ = online;
    waiting_ = waiting;
    report();
    if (changed) emit onlineChanged();
}

void TeamStoreController::on_conflict(std::uint64_t link, TeamConflict conflict) {
    if (link != link_id_ || !copy_) return;
    // Before the first reading the window is not on the server's copy yet.
    if (!connected_) {
        early_.push_back(std::move(conflict));
        return;
    }
    const std::string& family = conflict.ours.family;
    // The copy gets the server's row before the annotations are refreshed from it, so that the
    // kept text is set against what the server really holds.
    copy_->take_theirs(conflict);
    Selection& selection = session_.selection();
    const bool shown = selection.selected() == family;
    // What the user sees is theirs to keep: the boxes as typed, or for a family not shown,
    // its annotation with the refused part ours.
    const Draft typed = selection.draft();
    session_.annotations().refresh_shared();
    Refusal r;
    if (conflict.their_note) r.author = conflict.their_note->row.author;
    if (conflict.their_license) r.author = conflict.their_license->row.author;
    // Asked again because the refresh may have changed the selection, and the typed draft would
    // then belong to another family.
    if (shown && selection.selected() == family) {
        r.mine = typed;
    } else {
        r.mine = selection.draft_of(family);
        if (conflict.ours.kind == store::OutboxEntry::Kind::note) {
            r.mine.tags = conflict.ours.note.tags;
            r.mine.body = conflict.ours.note.body;
        } else {
            r.mine.license_source = conflict.ours.license.source;
            r.mine.license_note = conflict.ours.license.note;
        }
    }
    if (conflict.ours.kind == store::OutboxEntry::Kind::license)
        r.status = conflict.ours.license.status;
    // An id of 0 is not recorded, so settling the refusal later asks the link for nothing.
    if (conflict.ours.id != 0) r.kept.push_back(conflict.ours.id);
    // Worked out before the refusal is moved into the selection, since the author goes with it.
    const std::string who = r.author.empty() ? std::string("someone else") : r.author;
    selection.refuse(family, std::move(r));
    session_.set_status(qs("Team store: " + family + " was changed meanwhile by " + who +
                           "; your text is kept: \"Keep mine\" or \"Take theirs\""));
}

void TeamStoreController::on_failed(std::uint64_t link, const QString& why) {
    if (link != link_id_) return;
    // disconnect_from writes a status of its own, so the reason is set after it. The
    // team_connected setting is left on, so resume tries again at the next start.
    disconnect_from();
    session_.set_status(QStringLiteral("Team store: %1").arg(why.trimmed()));
    emit failed(why.trimmed());
}

// Online but without a first reading it writes nothing, which leaves the "connecting to" line
// standing. Offline, 1 waiting edit reads "1 edit" and 3 read "3 edits".
void TeamStoreController::report() {
    if (!online_) {
        QString text = QStringLiteral("Team store: the server cannot be reached; ");
        text += connected_ ? QStringLiteral("showing what was last read")
                           : QStringLiteral("trying again");
        if (waiting_ > 0)
            text += QStringLiteral(", %1 edit%2 waiting to be sent")
                        .arg(waiting_)
                        .arg(waiting_ == 1 ? "" : "s");
        session_.set_status(text);
        return;
    }
    // Both values go into one arg call, so a percent sign and digit inside the server name are not
    // taken for a place marker.
    if (connected_)
        session_.set_status(QStringLiteral("Team store: connected to %1 as %2")
                                .arg(server_name_, qs(copy_ ? copy_->author() : "")));
}

}  // namespace quirelle::app
