#pragma once
// Activation from the window: a family's files, a library folder or a project's families
// made available to other programs (or hidden from them) without moving a file. The change
// is applied on a worker, one at a time (later ones wait their turn); afterwards the
// registry and the toolkit's font list are brought up to date as after an install, while the
// catalog stays as it is. The session's ActiveFonts holds the state.

#include <QObject>
#include <QString>

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <thread>

#include "activation.h"

namespace quirelle::app {

class Session;

class ActivationController : public QObject {
    Q_OBJECT

public:
    ActivationController(Session& session, QObject* parent);
    ~ActivationController() override;

    // Reads the state on the worker; its notes go to the status line.
    void load();
    // The selected or named family's files.
    void set_family_active(const std::string& family, bool on);
    // A library folder: activated as a folder; deactivating also takes back its files
    // activated one by one.
    void set_folder_active(const std::string& folder, bool on);
    // Every family of a project.
    void set_project_active(const std::string& project, bool on);

    // A change or the first reading is under way or waiting.
    bool busy() const { return running_ || !queue_.empty(); }

signals:
    // After each change or reading has reached the session (status line included).
    void applied();

private:
    struct Job {
        bool load = false;
        bool on = true;
        activation::ActivationChange change;
    };
    struct Outcome;
    void enqueue(Job job);
    void start_next();
    void finish(const Job& job, const std::shared_ptr<Outcome>& outcome);

    Session& session_;
    std::deque<Job> queue_;
    bool running_ = false;
    std::jthread worker_;  // last: joined before the rest goes
};

}  // namespace quirelle::app
