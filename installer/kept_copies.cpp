#include "installer/kept_copies.h"

#include "base/byte_string.h"
#include "installer/kept_keys.h"
#include "installer/lock_security.h"
#include "shell/handles.h"
#include "shell/shell.h"

namespace {

// One at a time, from the heap: too large for the stack, and as a global it
// would take that room in the program itself. Zero at start, in .bss (mingw's
// GCC puts zero-initialised objects in .data under -fdata-sections).
[[gnu::section(".bss")]] Kept* g_kept;

bool MakeRoomForKept() {
    if (!g_kept) g_kept = static_cast<Kept*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Kept)));
    return g_kept != nullptr;
}

}  // namespace

DWORD Keep(const wchar_t* valueName, HANDLE file, const EntryCheck& check) {
    if (!MakeRoomForKept()) return ERROR_NOT_ENOUGH_MEMORY;
    g_kept->Attributes = kAbsent;
    g_kept->DescriptorLength = 0;
    g_kept->Length = 0;
    if (check.State == EntryState::Plain) {
        g_kept->Attributes = check.Attributes & kKeptAttributes;
        if (!GetKernelObjectSecurity(file, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                     g_kept->Descriptor, kMaxKeptDescriptor, &g_kept->DescriptorLength))
            return LastError();
        LARGE_INTEGER size;
        if (!GetFileSizeEx(file, &size)) return GetLastError();
        if (size.QuadPart > kMaxKept) return ERROR_FILE_TOO_LARGE;
        while (g_kept->Length < size.QuadPart) {
            DWORD got = 0;
            if (!ReadFile(file, g_kept->Bytes + g_kept->Length, kMaxKept - g_kept->Length, &got, nullptr))
                return GetLastError();
            if (!got) break;
            g_kept->Length += got;
        }
    }
    UniqueKey key;
    if (DWORD code = OpenKeptKey(kKeptKey, KEY_SET_VALUE, true, key)) return code;
    // The value's data is the start of it, as it is: the attributes alone for
    // no file.
    const DWORD length =
        g_kept->Attributes == kAbsent ? sizeof(DWORD) : offsetof(Kept, Bytes) + g_kept->Length;
    return static_cast<DWORD>(
        RegSetValueExW(key.Get(), valueName, 0, REG_BINARY, reinterpret_cast<const BYTE*>(g_kept), length));
}

DWORD ReadKept(const wchar_t* valueName, const Kept*& kept) {
    if (!MakeRoomForKept()) return ERROR_NOT_ENOUGH_MEMORY;
    UniqueKey key;
    if (DWORD code = OpenKeptKey(kKeptKey, KEY_QUERY_VALUE, false, key)) return code;
    DWORD type = 0, size = offsetof(Kept, Length);
    if (LSTATUS code =
            RegQueryValueExW(key.Get(), valueName, nullptr, &type, reinterpret_cast<BYTE*>(g_kept), &size))
        return static_cast<DWORD>(code);
    if (type != REG_BINARY || size < sizeof(DWORD)) return ERROR_INVALID_DATA;
    if (g_kept->Attributes == kAbsent) {
        g_kept->Length = 0;
    } else {
        // A whole descriptor (NtCreateFile checks what it holds), then the bytes.
        if (size < offsetof(Kept, Bytes) || !g_kept->DescriptorLength ||
            g_kept->DescriptorLength > kMaxKeptDescriptor)
            return ERROR_INVALID_DATA;
        g_kept->Length = size - offsetof(Kept, Bytes);
    }
    kept = g_kept;
    return 0;
}

DWORD DropKept(const wchar_t* valueName) {
    UniqueKey key;
    DWORD code = OpenKeptKey(kKeptKey, KEY_SET_VALUE, false, key);
    if (!code) code = static_cast<DWORD>(RegDeleteValueW(key.Get(), valueName));
    return code == ERROR_FILE_NOT_FOUND ? 0 : code;
}

DWORD DropKeptKey() {
    UniqueKey key, above;
    DWORD code = OpenKeptKey(kKeptKey, 0, false, key, &above);
    // By its bare name in the level above, looked at and held.
    if (!code) code = static_cast<DWORD>(RegDeleteKeyW(above.Get(), kKeptKeyName));
    return code == ERROR_FILE_NOT_FOUND ? 0 : code;
}

namespace {

// How many temporary names a restore tries, as the write does.
constexpr unsigned kNameAttempts = 8;

}  // namespace

DWORD PutBackKept(const HeldFolder& held, const char* fileName, const Kept& kept) {
    shell::RemoveStaleTemporaries(fileName, &held);
    const HANDLE folder = held.Get();
    LockDescriptor files{LockDescriptor::PathFiles{}};
    PSECURITY_DESCRIPTOR descriptor =
        const_cast<BYTE*>(kept.Descriptor);  // read only, as the call's page says
    if (IsLocked(folder)) {
        if (files.code) return files.code;
        descriptor = &files.descriptor;
    }
    // A temporary file of the write's kind, so that one left behind is
    // cleared as the write's are; made new, with the owner and list given.
    ByteString temporary;
    UniqueFile file;
    DWORD code = ERROR_FILE_EXISTS;
    for (unsigned attempt = 0; code == ERROR_FILE_EXISTS && attempt < kNameAttempts; ++attempt) {
        if (!shell::TemporaryNameBeside(fileName, attempt, temporary)) return ERROR_NOT_ENOUGH_MEMORY;
        const char* bare = temporary.CStr();
        for (const char* at = bare; *at; ++at)
            if (*at == '\\') bare = at + 1;
        wchar_t name[MAX_PATH];
        if (!MultiByteToWideChar(1252, 0, bare, -1, name, MAX_PATH)) return GetLastError();
        code = MakeFileInFolder(folder, name, descriptor,
                                GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, file);
    }
    if (code) return code;
    DWORD written = 0;
    if (kept.Length &&
        (!WriteFile(file.Get(), kept.Bytes, kept.Length, &written, nullptr) || written != kept.Length))
        code = written != kept.Length && !GetLastError() ? ERROR_DISK_FULL : GetLastError();
    if (!code && !FlushFileBuffers(file.Get())) code = GetLastError();
    wchar_t bareName[MAX_PATH];
    const char* bare = fileName;
    for (const char* at = fileName; *at; ++at)
        if (*at == '\\') bare = at + 1;
    if (!code && !MultiByteToWideChar(1252, 0, bare, -1, bareName, MAX_PATH)) code = GetLastError();
    const DWORD attributes = kept.Attributes;
    if (!code) code = PutInPlace(folder, file.Get(), bareName, true, &attributes);
    if (code)
        (void)DeleteOpen(file.Get());  // a leftover only clutters the folder, and goes with the next write
    return code;
}
