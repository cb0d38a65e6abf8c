/*
 * Gives the Windows tests temporary environment variables, directories and Fonts registry values,
 * each undone by the destructor of the object that made it. FontValues records what it writes and
 * later deletes it from the same hive. Failed registry writes throw and so end the test, while
 * clean-up ignores errors.
 */
#include "win_fixture.h"

#include <stdlib.h>

#include <fstream>
#include <stdexcept>

#include "registry.h"
#include "text_win.h"

namespace quirelle::wintest {

ScopedEnv::ScopedEnv(std::wstring name, std::optional<std::wstring> value)
    : name_(std::move(name)) {
    // The sizing call counts the terminator and the second does not: for "abc" they return 4 and
    // 3, so resize trims the extra character. An unset variable gives 0 and leaves saved_ empty.
    if (const DWORD n = GetEnvironmentVariableW(name_.c_str(), nullptr, 0); n > 0) {
        std::wstring old(n, L'\0');
        old.resize(GetEnvironmentVariableW(name_.c_str(), old.data(), n));
        saved_ = std::move(old);
    }
    // _wputenv_s also calls SetEnvironmentVariableW; an empty value removes the variable.
    _wputenv_s(name_.c_str(), value ? value->c_str() : L"");
}

ScopedEnv::~ScopedEnv() {
    _wputenv_s(name_.c_str(), saved_ ? saved_->c_str() : L"");
}

TempDir::TempDir() {
    static int counter = 0;
    const auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / (L"quirelle-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                        std::to_wstring(++counter));
        // create_directories returns false for a directory that already exists, so a leftover from
        // an earlier process with the same id just moves the counter on.
        if (std::filesystem::create_directories(path_)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when a file is still open.
    std::filesystem::remove_all(path_, ec);
}

namespace {

HKEY open_fonts_key(HKEY hive, REGSAM access) {
    HKEY key = nullptr;
    // Creates the key if the hive lacks it; the caller must close the handle.
    const LSTATUS rc = RegCreateKeyExW(hive, win::widen(registry::FONTS_KEY).c_str(), 0, nullptr, 0,
                                       access, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        throw std::runtime_error("cannot open the Fonts key: " + std::to_string(rc));
    return key;
}

}  // namespace

FontValues::~FontValues() {
    for (auto& [hive, name] : written_) remove(hive, name);
}

void FontValues::set_raw(HKEY hive, const std::wstring& name, DWORD type, const void* data,
                         DWORD size) {
    HKEY key = open_fonts_key(hive, KEY_SET_VALUE);
    const LSTATUS rc =
        RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size);
    // Closed before the check so that the throw cannot leak the handle.
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) throw std::runtime_error("cannot write a Fonts value");
    written_.emplace_back(hive, name);
}

void FontValues::set_text(HKEY hive, const std::wstring& name, const std::wstring& data,
                          DWORD type) {
    // The size is in bytes and includes the terminator: "ab" takes (2 + 1) * 2 = 6.
    set_raw(hive, name, type, data.c_str(),
            static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
}

// Missing keys or values are ignored, so the destructor may repeat a removal that a test already
// made.
void FontValues::remove(HKEY hive, const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(hive, win::widen(registry::FONTS_KEY).c_str(), 0, KEY_SET_VALUE, &key) ==
        ERROR_SUCCESS) {
        RegDeleteValueW(key, name.c_str());
        RegCloseKey(key);
    }
}

bool font_value_exists(HKEY hive, const std::wstring& name) {
    return RegGetValueW(hive, win::widen(registry::FONTS_KEY).c_str(), name.c_str(), RRF_RT_ANY,
                        nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

std::optional<std::filesystem::path> test_font() {
    const std::wstring value = win::env(L"QUIRELLE_TEST_FONT");
    if (value.empty() || GetFileAttributesW(value.c_str()) == INVALID_FILE_ATTRIBUTES)
        return std::nullopt;
    return std::filesystem::path(value);
}

std::string utf8(const std::filesystem::path& p) {
    return win::narrow(p.native());
}

}  // namespace quirelle::wintest
