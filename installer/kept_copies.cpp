#include "installer/kept_copies.h"

#include "shell/handles.h"

namespace {

// One at a time, from the heap: too large for the stack, and as a global it
// would take that room in the program itself.
Kept* g_kept = nullptr;

bool MakeRoomForKept() {
    if (!g_kept) g_kept = static_cast<Kept*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Kept)));
    return g_kept != nullptr;
}

}  // namespace

DWORD Keep(const wchar_t* valueName, HANDLE file, const EntryCheck& check) {
    if (!MakeRoomForKept()) return ERROR_NOT_ENOUGH_MEMORY;
    g_kept->Attributes = kAbsent;
    g_kept->Length = 0;
    if (check.State == EntryState::Plain) {
        g_kept->Attributes = check.Attributes & kKeptAttributes;
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file, &size)) return LastError();
        if (size.QuadPart > kMaxKept) return ERROR_FILE_TOO_LARGE;
        while (g_kept->Length < size.QuadPart) {
            DWORD got = 0;
            if (!ReadFile(file, g_kept->Bytes + g_kept->Length, kMaxKept - g_kept->Length, &got, nullptr))
                return LastError();
            if (!got) break;
            g_kept->Length += got;
        }
    }
    UniqueKey key;
    if (LSTATUS code = RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeptKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                       key.Put(), nullptr))
        return static_cast<DWORD>(code);
    return static_cast<DWORD>(RegSetValueExW(key.Get(), valueName, 0, REG_BINARY,
                                             reinterpret_cast<const BYTE*>(g_kept),
                                             sizeof(DWORD) + g_kept->Length));
}

DWORD ReadKept(const wchar_t* valueName, const Kept*& kept) {
    if (!MakeRoomForKept()) return ERROR_NOT_ENOUGH_MEMORY;
    UniqueKey key;
    if (LSTATUS code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeptKey, 0, KEY_QUERY_VALUE, key.Put()))
        return static_cast<DWORD>(code);
    DWORD type = 0, size = sizeof(DWORD) + kMaxKept;
    if (LSTATUS code =
            RegQueryValueExW(key.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(g_kept), &size))
        return static_cast<DWORD>(code);
    if (type != REG_BINARY || size < sizeof(DWORD)) return ERROR_INVALID_DATA;
    g_kept->Length = size - sizeof(DWORD);
    kept = g_kept;
    return 0;
}

DWORD DropKept(const wchar_t* valueName) {
    UniqueKey key;
    LSTATUS code = RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeptKey, 0, KEY_SET_VALUE, key.Put());
    if (code == ERROR_FILE_NOT_FOUND) return 0;
    if (code) return static_cast<DWORD>(code);
    code = RegDeleteValueW(key.Get(), valueName);
    return code == ERROR_FILE_NOT_FOUND ? 0 : static_cast<DWORD>(code);
}

DWORD DropKeptKey() {
    const LSTATUS removed = RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKeptKey);
    return removed == ERROR_FILE_NOT_FOUND ? 0 : static_cast<DWORD>(removed);
}
