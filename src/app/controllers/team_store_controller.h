#pragma once
// The team server: connecting and leaving, the link on its own thread (controllers/team_link.h)
// and the copy of the server's shared kinds that the session's annotations read while
// connected. The copy answers at once: an edit changes it and goes to the link, which sends
// it (or keeps it in the outbox while the server is gone); each reading the link brings
// replaces it and is announced through the annotations. Nothing here blocks the event loop.

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

#include "controllers/team_link.h"

namespace quirelle::app {

class Session;

class TeamStoreController : public QObject {
    Q_OBJECT

public:
    explicit TeamStoreController(Session& session, QObject* parent = nullptr);
    ~TeamStoreController() override;

    // The values the dialog starts from: the stored ones, without a password.
    TeamServer stored_server() const;
    // Stores the values (never the password) and connects on the link's thread; the window's
    // shared annotations come from the server once its first reading arrives. Leaves a
    // server connected before.
    void connect_to(const TeamServer& server);
    // Back to the local store; edits not yet sent stay in the outbox for that server.
    void disconnect_from();
    // "Disconnect": back to the local store, also at the next start.
    void leave();
    // At start: connects again to the server the program was connected to when it closed
    // (the password from libpq's own files; none was kept).
    void resume();
    // "Share my notes and rulings": the local file's shared kinds copied up once (the
    // server's row wins); the counts go to the status line and `shared`.
    void share_local();
    // On closing: what was given to the link is sent or kept in the outbox.
    void stop();

    // The window's shared annotations come from the server.
    bool connected() const { return connected_; }
    // A link is open: connecting, connected or waiting for the server to come back.
    bool linked() const { return link_ != nullptr; }
    bool online() const { return online_; }
    int waiting_edits() const { return waiting_; }

signals:
    // Connected (the first reading arrived) or back on the local store.
    void connectedChanged();
    // The server refused the connection; the window stays on (or returns to) the local store.
    void failed(const QString& why);
    // A reading of the server's shared kinds reached the annotations.
    void refreshed();
    void onlineChanged();
    // What sharing copied and kept, in words.
    void shared(const QString& report);

private:
    class ServerCopy;

    void on_snapshot(std::uint64_t link, TeamSnapshot snapshot);
    void on_state(std::uint64_t link, bool online, int waiting);
    void on_conflict(std::uint64_t link, TeamConflict conflict);
    void on_failed(std::uint64_t link, const QString& why);
    void on_shared(std::uint64_t link, const std::optional<store::ShareReport>& report);
    void send(store::OutboxEntry edit);
    void report();

    Session& session_;
    std::unique_ptr<ServerCopy> copy_;
    std::unique_ptr<TeamLink> link_;
    std::vector<TeamConflict> early_;  // refusals said before the first reading
    std::uint64_t link_id_ = 0;  // events of a link that was closed are dropped
    std::uint64_t edits_sent_ = 0;
    QString server_name_;
    bool connected_ = false;
    bool stopped_ = false;  // the link has ended; it takes nothing more
    bool online_ = false;
    int waiting_ = 0;
};

}  // namespace quirelle::app
