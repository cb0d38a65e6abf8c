/*
 * Prepares team notes and licence records for storage, converts change kinds to and from their
 * text names, and picks an author name from the environment. The blank flags follow the same tests
 * by which Store deletes a record instead of saving it.
 */
#include "team_store.h"

#include <cstdlib>

#include "team_store_internal.h"
#include "text.h"

namespace quirelle::store {

std::string default_author() {
    // USER on Linux, USERNAME on Windows.
    for (const char* name : {"USER", "LOGNAME", "USERNAME"}) {
        const char* value = std::getenv(name);
        // A variable that is set but blank is passed over like a missing one.
        if (value != nullptr && !text::is_blank(value)) return std::string(text::trim(value));
    }
    return "unknown";
}

namespace team {

NoteInput note_input(std::string_view tags, std::string_view body) {
    NoteInput in{strip_spaces(tags), std::string(body), false};
    in.blank = text::is_blank(in.tags) && text::is_blank(in.body);
    return in;
}

LicenseInput license_input(const LicenseRecord& r) {
    LicenseInput in{{strip_spaces(r.status), strip_spaces(r.source), strip_spaces(r.note)}, false};
    in.blank = in.record.status.empty() && in.record.source.empty() && in.record.note.empty();
    return in;
}

std::string_view kind_name(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::note:
            return "note";
        case ChangeKind::usage:
            return "usage";
        case ChangeKind::license:
            return "license";
    }
    return "note";
}

std::optional<ChangeKind> kind_from_name(std::string_view name) {
    // Searches through kind_name, so the spellings live in one place; a new kind must be added to
    // this list as well as to the switch.
    for (ChangeKind k : {ChangeKind::note, ChangeKind::usage, ChangeKind::license}) {
        if (kind_name(k) == name) return k;
    }
    return std::nullopt;
}

}  // namespace team
}  // namespace quirelle::store
