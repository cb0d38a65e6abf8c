// Activation on Windows: a font file is loaded for the session with AddFontResourceW (every
// program sees it after the one WM_FONTCHANGE a change sends) and, when it is kept after
// restart, named by a value under the current user's font key, which Windows loads at
// sign-in. Nothing is copied; nothing machine-wide is touched. What the program activated
// is kept in a state file in the data folder, checked against the files and the registry
// when it is read.
//
// The state file, one entry a line, fields split by tabs (paths hold no tab):
//   quirelle-activation 1 <boot time, seconds since 1970>
//   file <persist 0|1> <path> <value name or empty>
//   folder <persist 0|1> <path>
//   member <path> <value name or empty>        a file of the folder above, as loaded
//   hidden <path> <value name> <value data>    a per-user font deactivated: its value
// An activation that is not kept ends with the session; the boot time tells a later start
// of the program in the same session from one after a restart.

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "activation_internal.h"
#include "appdir.h"
#include "catalog/scan.h"
#include "registry.h"
#include "text.h"
#include "text_win.h"
#include "uninstall.h"

namespace quirelle::activation {

namespace fs = std::filesystem;

namespace {

struct Loaded {
    std::string path;
    std::string value;  // empty: not kept after restart (or the name was taken)
};

struct Entry {
    enum Kind { File, Folder, Hidden } kind = File;
    bool persist = true;
    std::string path;
    std::string value;                  // File: own value; Hidden: the user's value
    std::string data;                   // Hidden: the value's data
    std::vector<Loaded> members;        // Folder: the files loaded
};

struct StateFile {
    long long boot = 0;
    std::vector<Entry> entries;
};

fs::path state_path() {
    return store::APP_DIR() / "activation.txt";
}

std::runtime_error failure(const std::string& what, DWORD err) {
    return std::runtime_error("Activation could not be changed: " + what + " (error " +
                              std::to_string(err) + "). Nothing was changed.");
}

// Seconds since 1970 at which this boot began, to within a few seconds.
long long boot_time() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    const ULONGLONG now = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    const long long unix_now = (long long)(now / 10000000ULL) - 11644473600LL;
    return unix_now - (long long)(GetTickCount64() / 1000);
}

class WriterLock {
public:
    WriterLock() {
        std::error_code ec;
        fs::create_directories(store::APP_DIR(), ec);
        const fs::path path = store::APP_DIR() / "activation.lock";
        file_ = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS, 0, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) throw failure("cannot open the lock file", GetLastError());
        OVERLAPPED at{};
        if (!LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at)) {
            const DWORD err = GetLastError();
            CloseHandle(file_);
            throw failure("cannot lock the lock file", err);
        }
    }
    ~WriterLock() { CloseHandle(file_); }  // closing releases the lock
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
};

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        out.push_back(line.substr(start, tab - start));
    out.push_back(line.substr(start));
    return out;
}

// What the file says; lines it does not understand are left out (and noted).
StateFile read_state(std::vector<std::string>& notes) {
    StateFile st;
    std::ifstream in(state_path(), std::ios::binary);
    if (!in) return st;
    std::string line;
    bool odd = false;
    if (std::getline(in, line) && line.starts_with("quirelle-activation 1 "))
        st.boot = std::atoll(line.c_str() + 22);
    else
        odd = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto f = fields(line);
        if (f[0] == "file" && f.size() == 4)
            st.entries.push_back({Entry::File, f[1] == "1", f[2], f[3], {}, {}});
        else if (f[0] == "folder" && f.size() == 3)
            st.entries.push_back({Entry::Folder, f[1] == "1", f[2], {}, {}, {}});
        else if (f[0] == "member" && f.size() == 3 && !st.entries.empty() &&
                 st.entries.back().kind == Entry::Folder)
            st.entries.back().members.push_back({f[1], f[2]});
        else if (f[0] == "hidden" && f.size() == 4)
            st.entries.push_back({Entry::Hidden, true, f[1], f[2], f[3], {}});
        else
            odd = true;
    }
    if (odd)
        notes.push_back("The activation list " + text::path_text(state_path()) +
                        " holds lines Quirelle does not understand; they are dropped at the "
                        "next change.");
    return st;
}

void write_state(const StateFile& st) {
    std::string out = "quirelle-activation 1 " + std::to_string(st.boot) + "\n";
    for (const Entry& e : st.entries) {
        switch (e.kind) {
            case Entry::File:
                out += "file\t" + std::string(e.persist ? "1" : "0") + "\t" + e.path + "\t" +
                       e.value + "\n";
                break;
            case Entry::Folder:
                out += "folder\t" + std::string(e.persist ? "1" : "0") + "\t" + e.path + "\n";
                for (const Loaded& m : e.members) out += "member\t" + m.path + "\t" + m.value + "\n";
                break;
            case Entry::Hidden:
                out += "hidden\t" + e.path + "\t" + e.value + "\t" + e.data + "\n";
                break;
        }
    }
    const fs::path target = state_path();
    const fs::path tmp = target.parent_path() /
                         (L".activation." + std::to_wstring(GetCurrentProcessId()) + L".tmp");
    HANDLE file = CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw failure("cannot write the activation list", GetLastError());
    DWORD written = 0;
    const bool ok = WriteFile(file, out.data(), DWORD(out.size()), &written, nullptr) &&
                    written == out.size() && FlushFileBuffers(file);
    const DWORD err = GetLastError();
    CloseHandle(file);
    if (!ok || !MoveFileExW(tmp.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD e2 = ok ? GetLastError() : err;
        DeleteFileW(tmp.c_str());
        throw failure("cannot write the activation list", e2);
    }
}

// ---- the registry's per-user font key

std::optional<std::wstring> get_value(const std::string& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, win::widen(registry::FONTS_KEY).c_str(), 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    wchar_t buf[2048];
    DWORD size = sizeof buf - sizeof(wchar_t), type = 0;
    const LSTATUS rc = RegQueryValueExW(key, win::widen(name).c_str(), nullptr, &type,
                                        reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    buf[size / sizeof(wchar_t)] = L'\0';
    return std::wstring(buf);
}

bool set_value(const std::string& name, const std::string& data) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, win::widen(registry::FONTS_KEY).c_str(), 0, nullptr, 0,
                        KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring w = win::widen(data);
    const LSTATUS rc = RegSetValueExW(key, win::widen(name).c_str(), 0, REG_SZ,
                                      reinterpret_cast<const BYTE*>(w.c_str()),
                                      DWORD((w.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// The registry's name for a file, as installing names it: its faces' full names joined
// with " & ", marked by the file's kind.
std::string value_name_of(const std::string& path) {
    std::vector<std::string> names;
    for (const catalog::FaceRecord& face : catalog::iter_faces(path, {})) {
        std::string full(text::trim(face.full_name));
        if (full.empty()) full = std::string(text::trim(face.family + " " + face.subfamily));
        if (!full.empty()) names.push_back(std::move(full));
    }
    if (names.empty()) names.push_back(text::path_text(text::to_path(path).stem()));
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : " & ") + n;
    const std::string ext = text::lower(text::path_text(text::to_path(path).extension()));
    return out + (ext == ".otf" || ext == ".otc" ? " (OpenType)" : " (TrueType)");
}

bool is_font_file(const fs::path& p) {
    const std::string ext = text::lower(text::path_text(p.extension()));
    return ext == ".ttf" || ext == ".otf" || ext == ".ttc" || ext == ".otc" || ext == ".fon" ||
           ext == ".fnt";
}

bool exists_file(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(text::to_path(path), ec);
}
bool exists_folder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(text::to_path(path), ec);
}

// Every change made so far, to be taken back when the list cannot be written.
using Undo = std::vector<std::function<void()>>;

// Loads a file for the session and, kept, names it in the registry (unless that name is
// another file's already). False when Windows cannot load it.
std::optional<Loaded> load(const std::string& path, bool persist, Undo& undo) {
    const std::wstring w = win::widen(path);
    if (AddFontResourceW(w.c_str()) == 0) return std::nullopt;
    undo.push_back([w] { RemoveFontResourceW(w.c_str()); });
    Loaded out{path, {}};
    if (persist) {
        const std::string name = value_name_of(path);
        if (!get_value(name) && set_value(name, path)) {
            out.value = name;
            undo.push_back([name] { uninstall::unregister(name); });
        }
    }
    return out;
}

void unload(const Loaded& loaded, Undo& undo) {
    const std::wstring w = win::widen(loaded.path);
    if (RemoveFontResourceW(w.c_str())) undo.push_back([w] { AddFontResourceW(w.c_str()); });
    if (!loaded.value.empty()) {
        const auto old = get_value(loaded.value);
        uninstall::unregister(loaded.value);
        if (old) {
            const std::string name = loaded.value, data = win::narrow(*old);
            undo.push_back([name, data] { set_value(name, data); });
        }
    }
}

std::vector<std::string> font_files_in(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(text::to_path(folder), ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code fec;
        if (it->is_regular_file(fec) && is_font_file(it->path()))
            out.push_back(text::path_text(it->path()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

Entry* find(StateFile& st, Entry::Kind kind, const std::string& path) {
    const std::string key = path_key(path);
    for (Entry& e : st.entries)
        if (e.kind == kind && path_key(e.path) == key) return &e;
    return nullptr;
}

// The state file's entries, reconciled: what is gone is dropped (its values removed),
// activations that ended with an earlier session are dropped. True when it changed.
bool reconcile(StateFile& st, std::vector<std::string>& notes) {
    const long long boot = boot_time();
    const bool restarted = st.boot != 0 && (st.boot > boot + 120 || st.boot < boot - 120);
    bool changed = st.boot == 0 || restarted;
    st.boot = boot;
    std::vector<Entry> kept;
    for (Entry& e : st.entries) {
        const bool folder = e.kind == Entry::Folder;
        if (restarted && !e.persist) {
            changed = true;  // ended with the session, as asked
            continue;
        }
        if (folder ? !exists_folder(e.path) : !exists_file(e.path)) {
            changed = true;
            if (e.kind == Entry::Hidden) {
                notes.push_back("No longer deactivated: " + e.path + " was not found.");
            } else {
                notes.push_back(std::string("No longer active: ") +
                                (folder ? "the folder " : "") + e.path + " was not found.");
                Undo ignored;
                if (folder)
                    for (const Loaded& m : e.members) unload(m, ignored);
                else
                    unload({e.path, e.value}, ignored);
            }
            continue;
        }
        kept.push_back(std::move(e));
    }
    st.entries = std::move(kept);
    return changed;
}

ActivationState state_of(const StateFile& st) {
    ActivationState out;
    for (const Entry& e : st.entries) {
        auto& list = e.kind == Entry::File     ? out.files
                     : e.kind == Entry::Folder ? out.folders
                                               : out.deactivated;
        list.push_back(e.path);
    }
    for (auto* list : {&out.files, &out.folders, &out.deactivated})
        std::sort(list->begin(), list->end());
    return out;
}

void broadcast() {
    DWORD_PTR result = 0;
    SendMessageTimeoutW(HWND_BROADCAST, WM_FONTCHANGE, 0, 0, SMTO_ABORTIFHUNG, 2000, &result);
}

}  // namespace

ActivationState load_activation(Reload) {
    try {
        WriterLock lock;
        std::vector<std::string> notes;
        StateFile st = read_state(notes);
        if (reconcile(st, notes)) write_state(st);
        ActivationState out = state_of(st);
        out.notes = std::move(notes);
        return out;
    } catch (const std::exception& e) {
        ActivationState out;
        out.notes.push_back(e.what());
        return out;
    }
}

ActivationResult apply_activation(const ActivationChange& change, Reload) {
    WriterLock lock;
    ActivationResult r;
    StateFile st = read_state(r.notes);
    bool changed = reconcile(st, r.notes);
    Undo undo;
    std::string path;
    auto usable = [&](const std::string& given) {
        path = absolute_path(given);
        if (path.empty() || !usable_path(path)) {
            r.refused.push_back({given, REFUSED_PATH});
            return false;
        }
        return true;
    };
    auto erase = [&](Entry* e) {
        st.entries.erase(st.entries.begin() + (e - st.entries.data()));
    };
    try {
        for (const std::string& given : change.deactivate_folders) {
            if (!usable(given)) continue;
            Entry* e = find(st, Entry::Folder, path);
            if (e == nullptr) {
                r.refused.push_back({given, REFUSED_NOT_ACTIVE});
                continue;
            }
            for (const Loaded& m : e->members) unload(m, undo);
            erase(e);
            ++r.folders_deactivated;
        }
        for (const std::string& given : change.activate_folders) {
            if (!usable(given)) continue;
            if (!exists_folder(path)) {
                r.refused.push_back({given, exists_file(path) ? REFUSED_NOT_FOLDER : REFUSED_MISSING});
                continue;
            }
            if (find(st, Entry::Folder, path)) continue;
            Entry e{Entry::Folder, change.persist, path, {}, {}, {}};
            for (const std::string& file : font_files_in(path))
                if (auto loaded = load(file, change.persist, undo)) e.members.push_back(*loaded);
            st.entries.push_back(std::move(e));
            ++r.folders_activated;
        }
        const auto user_entries = registry::font_entries();
        for (const std::string& given : change.deactivate_files) {
            if (!usable(given)) continue;
            if (!exists_file(path)) {
                r.refused.push_back({given, exists_folder(path) ? REFUSED_NOT_FILE : REFUSED_MISSING});
                continue;
            }
            if (Entry* e = find(st, Entry::File, path)) {
                unload({e->path, e->value}, undo);
                erase(e);
                ++r.files_deactivated;
                continue;
            }
            if (find(st, Entry::Hidden, path)) continue;
            // A font installed for this user: unloaded and its value kept aside, so that
            // activating it again restores it. One installed for all users stays.
            const registry::FontEntry* installed = nullptr;
            for (const registry::FontEntry& entry : user_entries)
                if (path_key(entry.path) == path_key(path)) {
                    installed = &entry;
                    break;
                }
            if (installed != nullptr && installed->scope == "user") {
                const auto data = get_value(installed->value_name);
                unload({path, installed->value_name}, undo);
                st.entries.push_back({Entry::Hidden, true, path, installed->value_name,
                                      data ? win::narrow(*data) : path, {}});
                ++r.files_deactivated;
            } else if ((installed != nullptr && installed->scope == "system") ||
                       registry::is_system_path(path)) {
                r.refused.push_back({given, REFUSED_SYSTEM});
            } else {
                r.refused.push_back({given, REFUSED_NOT_ACTIVE});
            }
        }
        for (const std::string& given : change.activate_files) {
            if (!usable(given)) continue;
            if (!exists_file(path)) {
                r.refused.push_back({given, exists_folder(path) ? REFUSED_NOT_FILE : REFUSED_MISSING});
                continue;
            }
            if (Entry* e = find(st, Entry::Hidden, path)) {
                const std::string name = e->value;
                if (set_value(name, e->data)) undo.push_back([name] { uninstall::unregister(name); });
                const std::wstring w = win::widen(path);
                if (AddFontResourceW(w.c_str())) undo.push_back([w] { RemoveFontResourceW(w.c_str()); });
                erase(e);
                ++r.files_activated;
                continue;
            }
            if (find(st, Entry::File, path)) continue;
            const auto loaded = load(path, change.persist, undo);
            if (!loaded) {
                r.refused.push_back({given, REFUSED_NOT_FONT});
                continue;
            }
            st.entries.push_back({Entry::File, change.persist, path, loaded->value, {}, {}});
            ++r.files_activated;
        }
        changed = changed || r.files_activated + r.files_deactivated + r.folders_activated +
                                     r.folders_deactivated > 0;
        if (changed) write_state(st);
    } catch (...) {
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) (*it)();
        throw;
    }
    if (!undo.empty()) {
        registry::invalidate();
        broadcast();
    }
    r.state = state_of(st);
    return r;
}

}  // namespace quirelle::activation
