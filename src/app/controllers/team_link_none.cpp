// A build without the team store's server backend (the Windows cross-build): every server is
// refused, and the window stays on the local store.

#include "controllers/team_link.h"

namespace quirelle::app {

namespace {

constexpr const char* NO_SERVER = "This build of the program cannot connect to a team server.";

class NoLink final : public TeamLink {
public:
    void send(store::OutboxEntry) override {}
    void share_local() override {}
    void keep_refused(store::OutboxEntry) override {}
    void settle(std::int64_t) override {}
    void read_history(std::string) override {}
    void stop() override {}
};

}  // namespace

std::unique_ptr<TeamLink> open_team_link(TeamServer, std::filesystem::path,
                                         TeamLink::Events events) {
    if (events.failed) events.failed(NO_SERVER);
    return std::make_unique<NoLink>();
}

std::optional<std::string> try_team_server(const TeamServer&, const std::filesystem::path&) {
    return std::string(NO_SERVER);
}

}  // namespace quirelle::app
