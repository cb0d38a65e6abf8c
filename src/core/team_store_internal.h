#pragma once
// Rules both team store backends share.

#include <optional>
#include <string>
#include <string_view>

#include "team_store.h"

namespace quirelle::store::team {

// The same rules as Store's: tags trimmed, the body kept as typed; blank means cleared.
struct NoteInput {
    std::string tags, body;
    bool blank = false;
};
NoteInput note_input(std::string_view tags, std::string_view body);

// Every field trimmed; all blank means cleared.
struct LicenseInput {
    LicenseRecord record;
    bool blank = false;
};
LicenseInput license_input(const LicenseRecord& record);

std::string_view kind_name(ChangeKind kind);
std::optional<ChangeKind> kind_from_name(std::string_view name);

}  // namespace quirelle::store::team
