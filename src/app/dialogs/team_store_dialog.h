#pragma once
// "Team store…": the team server's connection values, "Test connection", "Connect" and
// "Disconnect". The password is typed for this run only (or comes the standard libpq ways:
// ~/.pgpass, PGPASSFILE, a service file); it is never stored or shown in a message. A test
// runs on a thread of its own: the dialog answers meanwhile.

#include <QDialog>

#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "controllers/team_link.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quirelle::app {

class TeamStoreController;

class TeamStoreDialog : public QDialog {
    Q_OBJECT

public:
    TeamStoreDialog(TeamStoreController& controller, std::filesystem::path local_file,
                    QWidget* parent);
    ~TeamStoreDialog() override;

    // The values as typed (the password only when one was typed).
    TeamServer server() const;

    // For tests.
    QLineEdit* host_box() const { return host_; }
    QLineEdit* port_box() const { return port_; }
    QLineEdit* database_box() const { return dbname_; }
    QLineEdit* user_box() const { return user_; }
    QComboBox* tls_box() const { return sslmode_; }
    QLineEdit* author_box() const { return author_; }
    QLineEdit* password_box() const { return password_; }
    QPushButton* test_button() const { return test_; }
    QPushButton* connect_button() const { return connect_; }
    QPushButton* disconnect_button() const { return disconnect_; }
    QPushButton* share_button() const { return share_; }
    QLabel* result_label() const { return result_; }

signals:
    // A test has ended; `why` empty when the server took us.
    void tested(const QString& why);

private:
    void test();
    void sync();

    TeamStoreController& controller_;
    std::filesystem::path local_file_;
    QLineEdit* host_ = nullptr;
    QLineEdit* port_ = nullptr;
    QLineEdit* dbname_ = nullptr;
    QLineEdit* user_ = nullptr;
    QComboBox* sslmode_ = nullptr;
    QLineEdit* author_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* test_ = nullptr;
    QPushButton* connect_ = nullptr;
    QPushButton* disconnect_ = nullptr;
    QPushButton* share_ = nullptr;
    QLabel* result_ = nullptr;
    std::jthread tester_;  // joined on closing: a test ends within the connect timeout
};

}  // namespace quirelle::app
