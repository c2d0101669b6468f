// The MSI's custom actions: what wixl cannot describe in tables. Both run
// deferred, as the local system, and read what they need from
// CustomActionData, as a deferred action sees no other property.
//
//   GravarCaminho     "<path file>|<module path>": writes the module path in
//                     code page 1252 and CR LF, the bytes a launcher writes.
//   ProtegerCaminhos  locks c:\zandolir: administrators and the system may
//                     change it, users may only read it.
//
// Each writes one line to the install's log saying what it did, or why it
// failed; a failure fails the install.
#include <windows.h>
// clang-format off: the security headers need windows.h first.
#include <aclapi.h>
#include <msi.h>
#include <msiquery.h>
// clang-format on

#include "launcher/path_file.h"

namespace {

constexpr UINT kCodePage = 1252;

// A record or other installer handle, closed when it goes out of scope.
class MsiHandle {
public:
    explicit MsiHandle(MSIHANDLE handle) : handle_(handle) {}
    ~MsiHandle() {
        if (handle_) MsiCloseHandle(handle_);  // nothing to do if it fails
    }
    MsiHandle(const MsiHandle&) = delete;
    MsiHandle& operator=(const MsiHandle&) = delete;
    MSIHANDLE Get() const { return handle_; }

private:
    MSIHANDLE handle_;
};

// Memory from the process heap, freed when it goes out of scope.
template <typename T>
class HeapArray {
public:
    explicit HeapArray(size_t count)
        : data_(static_cast<T*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, count * sizeof(T)))) {}
    ~HeapArray() {
        if (data_) HeapFree(GetProcessHeap(), 0, data_);
    }
    HeapArray(const HeapArray&) = delete;
    HeapArray& operator=(const HeapArray&) = delete;
    T* Get() const { return data_; }

private:
    T* data_;
};

// Memory that a security call returned with LocalAlloc.
class LocalMemory {
public:
    LocalMemory() = default;
    ~LocalMemory() {
        if (memory_) LocalFree(memory_);
    }
    LocalMemory(const LocalMemory&) = delete;
    LocalMemory& operator=(const LocalMemory&) = delete;
    void** Receive() { return &memory_; }
    void* Get() const { return memory_; }

private:
    void* memory_ = nullptr;
};

// A log line, built in a fixed buffer; what does not fit is cut.
class LogLine {
public:
    LogLine& operator<<(const wchar_t* text) {
        while (*text && length_ + 1 < kCapacity) text_[length_++] = *text++;
        text_[length_] = L'\0';
        return *this;
    }
    LogLine& operator<<(DWORD number) {
        wchar_t digits[12];
        int count = 0;
        do {
            digits[count++] = static_cast<wchar_t>(L'0' + number % 10);
            number /= 10;
        } while (number);
        wchar_t reversed[12];
        for (int i = 0; i < count; ++i) reversed[i] = digits[count - 1 - i];
        reversed[count] = L'\0';
        return *this << reversed;
    }
    // The system's text for an error code, without its line end.
    LogLine& SystemError(DWORD code) {
        *this << L"erro " << code;
        wchar_t message[512];
        DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                      message, sizeof message / sizeof message[0], nullptr);
        while (length && (message[length - 1] == L'\r' || message[length - 1] == L'\n' || message[length - 1] == L' '))
            --length;
        message[length] = L'\0';
        if (length) *this << L": " << message;
        return *this;
    }
    const wchar_t* Text() const { return text_; }

private:
    static constexpr size_t kCapacity = 2048;
    wchar_t text_[kCapacity] = {};
    size_t length_ = 0;
};

constexpr wchar_t kLogPrefix[] = L"Inicializadores Zandolir: ";

void Log(MSIHANDLE install, const LogLine& line) {
    MsiHandle record(MsiCreateRecord(1));
    if (!record.Get()) return;  // no memory for the record: the action's result still tells
    // The text goes in field 1 and the template only names it, so that a
    // bracket in a path is not read as a property reference.
    MsiRecordSetStringW(record.Get(), 0, L"[1]");
    MsiRecordSetStringW(record.Get(), 1, line.Text());
    MsiProcessMessage(install, INSTALLMESSAGE_INFO, record.Get());
}

// The text in code page 1252, or false when a character has no byte there
// (the file would otherwise name another program than the one given).
bool ToCodePage1252(const wchar_t* text, int length, HeapArray<char>& bytes, int& byteCount) {
    BOOL usedDefault = FALSE;
    byteCount = length ? WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, text, length, bytes.Get(), length * 2,
                                             nullptr, &usedDefault)
                       : 0;
    return !usedDefault && (byteCount > 0 || length == 0);
}

UINT WriteOnePathFile(MSIHANDLE install, const wchar_t* data) {
    const wchar_t* bar = data;
    while (*bar && *bar != L'|') ++bar;
    if (!*bar || bar == data) {
        LogLine line;
        Log(install, line << kLogPrefix << L"dados da ação GravarCaminho malformados: " << data);
        return ERROR_INSTALL_FAILURE;
    }
    const int nameLength = static_cast<int>(bar - data);
    const wchar_t* path = bar + 1;
    const int pathLength = lstrlenW(path);

    // Two bytes a character at most in a single-byte code page is generous.
    HeapArray<char> name(static_cast<size_t>(nameLength) * 2 + 1);
    HeapArray<char> pathBytes(static_cast<size_t>(pathLength) * 2 + 1);
    HeapArray<wchar_t> wideName(static_cast<size_t>(nameLength) + 1);
    if (!name.Get() || !pathBytes.Get() || !wideName.Get()) return ERROR_INSTALL_FAILURE;
    lstrcpynW(wideName.Get(), data, nameLength + 1);
    int nameBytes = 0, pathByteCount = 0;
    if (!ToCodePage1252(data, nameLength, name, nameBytes)) return ERROR_INSTALL_FAILURE;
    if (!ToCodePage1252(path, pathLength, pathBytes, pathByteCount)) {
        LogLine line;
        Log(install, line << kLogPrefix << L"ERRO: o caminho dado para " << wideName.Get() << L" (" << path
                          << L") tem caracteres que o código de página 1252 não representa; o arquivo de "
                             L"caminho não foi gravado nem alterado.");
        return ERROR_INSTALL_FAILURE;
    }

    // A new file beside the old one, then put in its place in one step: a
    // failure at any point leaves the old file as it was.
    char temporary[MAX_PATH];
    if (!GetTempFileNameA(kPathFileFolder, "zan", 0, temporary)) {
        DWORD code = GetLastError();
        LogLine line;
        line << kLogPrefix << L"ERRO ao gravar " << wideName.Get()
             << L": não foi possível criar um arquivo temporário em c:\\zandolir (";
        line.SystemError(code) << L"); o arquivo de caminho não foi alterado.";
        Log(install, line);
        return ERROR_INSTALL_FAILURE;
    }
    DWORD code = WritePathFile(temporary, pathBytes.Get(), static_cast<size_t>(pathByteCount)).ErrorCode;
    if (!code && !MoveFileExA(temporary, name.Get(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        code = GetLastError();
    if (code) {
        (void)DeleteFileA(temporary);  // may already be gone; nothing else to do about a leftover
        LogLine line;
        line << kLogPrefix << L"ERRO ao gravar " << wideName.Get() << L" (";
        line.SystemError(code) << L"); o arquivo de caminho não foi alterado.";
        Log(install, line);
        return ERROR_INSTALL_FAILURE;
    }
    LogLine line;
    Log(install, line << kLogPrefix << L"gravado " << wideName.Get() << L": " << path);
    return ERROR_SUCCESS;
}

// A well-known SID in a buffer of its own.
struct WellKnownSid {
    explicit WellKnownSid(WELL_KNOWN_SID_TYPE type) {
        DWORD size = sizeof bytes;
        ok = CreateWellKnownSid(type, nullptr, bytes, &size);
    }
    PSID Get() { return bytes; }
    BYTE bytes[SECURITY_MAX_SID_SIZE];
    BOOL ok;
};

EXPLICIT_ACCESSW Grant(DWORD rights, PSID sid) {
    EXPLICIT_ACCESSW access = {};
    access.grfAccessPermissions = rights;
    access.grfAccessMode = SET_ACCESS;
    access.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    access.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    access.Trustee.TrusteeType = TRUSTEE_IS_WELL_KNOWN_GROUP;
    access.Trustee.ptstrName = static_cast<LPWSTR>(sid);
    return access;
}

UINT LockFolder(MSIHANDLE install) {
    wchar_t folder[MAX_PATH];
    if (!MultiByteToWideChar(CP_ACP, 0, kPathFileFolder, -1, folder, MAX_PATH)) return ERROR_INSTALL_FAILURE;
    auto fail = [&](const wchar_t* what, DWORD code) {
        LogLine line;
        line << kLogPrefix << L"ERRO ao proteger " << folder << L": " << what << L" (";
        line.SystemError(code) << L").";
        Log(install, line);
        return static_cast<UINT>(ERROR_INSTALL_FAILURE);
    };

    WellKnownSid administrators(WinBuiltinAdministratorsSid), system(WinLocalSystemSid), users(WinBuiltinUsersSid);
    if (!administrators.ok || !system.ok || !users.ok) return fail(L"SIDs", GetLastError());
    EXPLICIT_ACCESSW entries[] = {
        Grant(FILE_ALL_ACCESS, administrators.Get()),
        Grant(FILE_ALL_ACCESS, system.Get()),
        Grant(FILE_GENERIC_READ | FILE_GENERIC_EXECUTE, users.Get()),
    };
    LocalMemory acl;
    if (DWORD code = SetEntriesInAclW(3, entries, nullptr, reinterpret_cast<PACL*>(acl.Receive())))
        return fail(L"lista de acesso", code);
    // The owner too: whoever created the folder (a user's first run) could
    // otherwise give the rights back to himself.
    if (DWORD code = SetNamedSecurityInfoW(
            folder, SE_FILE_OBJECT,
            OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
            administrators.Get(), nullptr, static_cast<PACL>(acl.Get()), nullptr))
        return fail(L"pasta", code);

    // The files already there: owned by the administrators, with only the
    // folder's rights (a user's own file would otherwise stay his).
    ACL empty;
    if (!InitializeAcl(&empty, sizeof empty, ACL_REVISION)) return fail(L"lista vazia", GetLastError());
    wchar_t pattern[MAX_PATH + 2];
    lstrcpynW(pattern, folder, MAX_PATH);
    lstrcatW(pattern, L"\\*");
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) return fail(L"lista de arquivos", GetLastError());
    UINT result = ERROR_SUCCESS;
    do {
        if (!lstrcmpW(found.cFileName, L".") || !lstrcmpW(found.cFileName, L"..")) continue;
        wchar_t child[MAX_PATH * 2];
        lstrcpynW(child, folder, MAX_PATH);
        lstrcatW(child, L"\\");
        lstrcatW(child, found.cFileName);
        if (DWORD code = SetNamedSecurityInfoW(
                child, SE_FILE_OBJECT,
                OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                administrators.Get(), nullptr, &empty, nullptr)) {
            result = fail(found.cFileName, code);
            break;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    if (result == ERROR_SUCCESS) {
        LogLine line;
        Log(install, line << kLogPrefix << L"protegida " << folder
                          << L": administradores e sistema alteram, usuários só leem.");
    }
    return result;
}

}  // namespace

extern "C" __declspec(dllexport) UINT __stdcall GravarCaminho(MSIHANDLE install) {
    DWORD length = 0;
    wchar_t probe[1] = {};
    UINT status = MsiGetPropertyW(install, L"CustomActionData", probe, &length);
    if (status != ERROR_MORE_DATA && status != ERROR_SUCCESS) return ERROR_INSTALL_FAILURE;
    HeapArray<wchar_t> data(++length);  // with its terminating NUL
    if (!data.Get() || MsiGetPropertyW(install, L"CustomActionData", data.Get(), &length) != ERROR_SUCCESS)
        return ERROR_INSTALL_FAILURE;
    return WriteOnePathFile(install, data.Get());
}

extern "C" __declspec(dllexport) UINT __stdcall ProtegerCaminhos(MSIHANDLE install) { return LockFolder(install); }
