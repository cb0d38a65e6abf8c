#pragma once
// The team store's embedded backend: the shared kinds kept in the local SQLite file, in the
// tables the annotation store already reads (notes, usage, licenses), so that Store's own
// methods see every change made here. Who, when and which version live beside them in
// team_rows; rulings in license_history; the change feed in team_changes.

#include <string>

#include "team_store.h"

namespace quirelle::store {

class LocalTeamStore final : public TeamStore {
public:
    // Creates what is missing of its tables in `store`'s file. `author` empty: the login name.
    explicit LocalTeamStore(Store& store, std::string author = {});

    const std::string& author() const override { return author_; }

    std::map<std::string, SharedNote> notes() override;
    std::optional<SharedNote> note(std::string_view family) override;
    Saved<SharedNote> save_note(std::string_view family, std::string_view tags,
                                std::string_view body, std::int64_t base_version) override;

    std::vector<ProjectUse> usage() override;
    bool add_usage(std::string_view family, std::string_view project) override;
    void remove_usage(std::string_view family, std::string_view project) override;

    std::map<std::string, SharedLicense> licenses() override;
    Saved<SharedLicense> save_license(std::string_view family, const LicenseRecord& record,
                                      std::int64_t base_version) override;
    std::vector<Ruling> license_history(std::string_view family) override;

    std::vector<Change> changes_since(std::int64_t after_id) override;

private:
    Store& store_;
    std::string author_;
};

}  // namespace quirelle::store
