// Where the data folder lives: APPDATA, else the home folder.

#include <shlobj.h>
#include <windows.h>

#include "appdir.h"
#include "text_win.h"

namespace quirelle::store {

std::filesystem::path appdata() {
    return win::env(L"APPDATA");
}

std::filesystem::path default_data_root() {
    // The order in which Windows programs conventionally find "~".
    if (std::wstring profile = win::env(L"USERPROFILE"); !profile.empty()) return profile;
    std::wstring drive = win::env(L"HOMEDRIVE");
    std::wstring home = win::env(L"HOMEPATH");
    if (!home.empty()) return drive + home;
    PWSTR known = nullptr;
    std::filesystem::path out;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &known))) out = known;
    CoTaskMemFree(known);  // also required when the call failed
    return out;
}

}  // namespace quirelle::store
