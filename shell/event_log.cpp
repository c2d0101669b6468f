// The events of the Windows Application log. advapi32.dll is loaded for them
// from the system folder, so that a start that logs nothing never loads it
// on the launcher's behalf.
#include "shell/event_log.h"

#include <windows.h>

#include "shell/ansi.h"
#include "shell/dll_search.h"

namespace shell {

namespace {

// The most inserts an event has (mensagens.mc).
constexpr size_t kMaxInserts = 8;
// The log refuses an insert of more than 31,839 characters, and a path file
// may hold a line of megabytes: what follows this many bytes is cut.
constexpr size_t kMaxInsertBytes = 1024;

struct EventCalls {
    HANDLE(WINAPI* Register)(const wchar_t*, const wchar_t*) = nullptr;
    BOOL(WINAPI* Report)(HANDLE, WORD, WORD, DWORD, PSID, WORD, DWORD, const wchar_t**, void*) = nullptr;
    BOOL(WINAPI* Deregister)(HANDLE) = nullptr;
};

}  // namespace

void LogEventWide(EventType type, uint32_t id, const wchar_t* const* inserts, size_t count) {
    if (count > kMaxInserts) count = kMaxInserts;
    // Left loaded, as the run ends soon after; the same import list as
    // without the log.
    HMODULE advapi = LoadSystemDll("advapi32.dll");
    // Without the log's DLL there is no log to write to; the run goes on.
    if (!advapi) return;
    EventCalls calls;
    Find(advapi, "RegisterEventSourceW", calls.Register);
    Find(advapi, "ReportEventW", calls.Report);
    Find(advapi, "DeregisterEventSource", calls.Deregister);
    if (!calls.Register || !calls.Report || !calls.Deregister) return;
    HANDLE source = calls.Register(nullptr, kEventSource);
    if (!source) return;
    const wchar_t* strings[kMaxInserts];
    for (size_t i = 0; i < count; ++i) strings[i] = inserts[i];
    // A log that is full or refuses the event is left as it is: the user
    // has been or is about to be told in a box.
    (void)calls.Report(source, static_cast<WORD>(type), 0, id, nullptr, static_cast<WORD>(count), 0, strings,
                       nullptr);
    (void)calls.Deregister(source);
}

void LogEvent(EventType type, uint32_t id, const char* const* inserts, size_t count) {
    if (count > kMaxInserts) count = kMaxInserts;
    WideText wide[kMaxInserts];
    const wchar_t* strings[kMaxInserts];
    for (size_t i = 0; i < count; ++i) {
        // A box breaks its lines at a lone CR; the log's viewer wants CR LF.
        ByteString text;
        const char* at = inserts[i];
        for (; *at && text.Length() < kMaxInsertBytes; ++at) {
            if (*at == '\r' && at[1] != '\n') (void)text.Append("\r\n");
            else (void)text.Append(*at);
        }
        if (*at) (void)text.Append("...");
        // An insert that cannot be converted goes empty rather than the event.
        strings[i] = wide[i].FromAnsi(text.CStr(), text.Length() + 1) ? wide[i].Get() : L"";
    }
    LogEventWide(type, id, strings, count);
}

}  // namespace shell
