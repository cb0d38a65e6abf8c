/*
 * Builds a form for the team server's connection values, gathers the fields into one value and
 * hands it to a controller, which does the connecting, leaving and sharing. The controller's
 * answers come back as signals that rewrite one result label and set the buttons from the
 * controller's current state, so the dialog keeps no connection state of its own. A connection
 * test takes another path: it runs on a worker thread with copies of the values, and its outcome
 * is queued to the event loop before it touches a widget.
 */
#include "dialogs/team_store_dialog.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "controllers/team_store_controller.h"
#include "support/guard.h"
#include "team_store.h"

namespace quirelle::app {

namespace {

// libpq's sslmode values, weakest first.
const char* const SSL_MODES[] = {"disable", "allow",     "prefer",
                                 "require", "verify-ca", "verify-full"};

// Trims the text, so a field holding only spaces counts as empty. The password is not read through
// this function.
std::string text_of(const QLineEdit* edit) {
    return edit->text().trimmed().toStdString();
}

}  // namespace

TeamStoreDialog::TeamStoreDialog(TeamStoreController& controller, std::filesystem::path local_file,
                                 QWidget* parent)
    : QDialog(parent), controller_(controller), local_file_(std::move(local_file)) {
    setWindowTitle(QStringLiteral("Team store"));
    setObjectName(QStringLiteral("team_store_dialog"));
    auto* lay = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    lay->addLayout(form);
    // Read once, to fill the form. The password box is not filled from it.
    const TeamServer stored = controller_.stored_server();
    // Each call adds the next form row, so the order of the calls is the order on screen. The
    // dialog owns the edits.
    const auto line = [&](const std::string& value, const char* label) {
        auto* edit = new QLineEdit(QString::fromStdString(value), this);
        form->addRow(QString::fromUtf8(label), edit);
        return edit;
    };
    host_ = line(stored.host, "Host");
    host_->setPlaceholderText(QStringLiteral("a host name, or the folder of the server's socket"));
    port_ = line(stored.port, "Port");
    port_->setPlaceholderText(QStringLiteral("5432"));
    dbname_ = line(stored.dbname, "Database");
    user_ = line(stored.user, "User");
    sslmode_ = new QComboBox(this);
    for (const char* mode : SSL_MODES) sslmode_->addItem(QString::fromUtf8(mode));
    sslmode_->setCurrentText(QString::fromStdString(stored.sslmode));
    form->addRow(QStringLiteral("TLS mode"), sslmode_);
    author_ = line(stored.author, "Display name");
    author_->setPlaceholderText(QString::fromStdString(store::default_author()));
    password_ = new QLineEdit(this);
    password_->setEchoMode(QLineEdit::Password);
    password_->setPlaceholderText(QStringLiteral("blank: ~/.pgpass or the service file"));
    form->addRow(QStringLiteral("Password (this run only)"), password_);

    result_ = new QLabel(this);
    result_->setWordWrap(true);
    lay->addWidget(result_);

    auto* buttons = new QHBoxLayout;
    lay->addLayout(buttons);
    test_ = new QPushButton(QStringLiteral("Test connection"), this);
    connect_ = new QPushButton(QStringLiteral("Connect"), this);
    disconnect_ = new QPushButton(QStringLiteral("Disconnect"), this);
    share_ = new QPushButton(QStringLiteral("Share my notes and rulings"), this);
    share_->setToolTip(
        QStringLiteral("Copies this computer's notes, rulings and projects to the team store "
                       "once; where the team store has one already, it keeps its own."));
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    for (QPushButton* b : {test_, connect_, disconnect_, share_, close}) {
        // Push buttons in a QDialog are auto-default, so Return in a field would click one of
        // them. With this off, only a deliberate press starts anything.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    connect(test_, &QPushButton::clicked, this,
            [this] { guarded("team store", [this] { test(); }); });
    connect(connect_, &QPushButton::clicked, this, [this] {
        guarded("team store", [this] {
            // The outcome is reported by the connectedChanged and failed handlers below, not here.
            controller_.connect_to(server());
            result_->setText(QStringLiteral("Connecting…"));
            sync();
        });
    });
    connect(disconnect_, &QPushButton::clicked, this, [this] {
        guarded("team store", [this] {
            controller_.leave();
            result_->setText(QStringLiteral("Back on this computer's own notes and rulings."));
            sync();
        });
    });
    connect(share_, &QPushButton::clicked, this, [this] {
        guarded("team store", [this] {
            controller_.share_local();
            result_->setText(QStringLiteral("Sharing…"));
        });
    });
    // The dialog is the context object: Qt drops the connection when it is destroyed, so a later
    // report reaches no dead label.
    connect(&controller_, &TeamStoreController::shared, this,
            [this](const QString& report) { result_->setText(report); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(&controller_, &TeamStoreController::connectedChanged, this, [this] {
        guarded("team store", [this] {
            // Only a gained connection writes text. When it ends, the message set by Disconnect or
            // by a failure is left standing.
            if (controller_.connected()) result_->setText(QStringLiteral("Connected."));
            sync();
        });
    });
    connect(&controller_, &TeamStoreController::failed, this, [this](const QString& why) {
        guarded("team store", [&] {
            result_->setText(why);
            sync();
        });
    });
    sync();
}

// tester_ is the last member and so is destroyed first: its destructor waits for a running test
// while the QObject part still exists. The thread's function takes no stop token, so the wait
// lasts until the test ends.
TeamStoreDialog::~TeamStoreDialog() = default;

// Reads the widgets, so it must run on the GUI thread.
TeamServer TeamStoreDialog::server() const {
    TeamServer s;
    s.host = text_of(host_);
    s.port = text_of(port_);
    s.dbname = text_of(dbname_);
    s.user = text_of(user_);
    s.sslmode = sslmode_->currentText().toStdString();
    s.author = text_of(author_);
    // As typed: spaces may belong to a password.
    if (!password_->text().isEmpty()) s.password = password_->text().toStdString();
    return s;
}

void TeamStoreDialog::test() {
    if (tester_.joinable()) tester_.join();  // the previous test has reported already
    // Stays off until the queued result arrives, so clicks cannot start overlapping tests.
    test_->setEnabled(false);
    result_->setText(QStringLiteral("Testing…"));
    // Becomes null when the dialog is destroyed. It is tested only on the GUI thread, where
    // widgets are destroyed too, so the test cannot race with the deletion.
    QPointer<TeamStoreDialog> self(this);
    // The captures are evaluated here, before the thread starts: the worker gets copies and reads
    // no widget.
    tester_ = std::jthread([self, server = server(), file = local_file_] {
        const std::optional<std::string> why = try_team_server(server, file);
        // No reason given means success: it becomes an empty text, shown as "The server answered."
        // and passed on by tested().
        const QString text = why ? QString::fromStdString(*why).trimmed() : QString();
        // Carried to the event loop; a dialog closed meanwhile hears nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, text] {
                if (!self) return;
                guarded("team store", [&] {
                    self->result_->setText(text.isEmpty() ? QStringLiteral("The server answered.")
                                                          : text);
                    self->test_->setEnabled(true);
                    // Emitted last, so a listener finds the label and the button already updated.
                    emit self->tested(text);
                });
            },
            Qt::QueuedConnection);
    });
}

// The two states are asked separately: a store that is linked but not connected can be left, but
// not shared to.
void TeamStoreDialog::sync() {
    disconnect_->setEnabled(controller_.linked());
    share_->setEnabled(controller_.connected());
}

}  // namespace quirelle::app
