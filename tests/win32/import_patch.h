// Points one import of this test program at a stand-in for as long as an
// object lives: the calls that the linked shell code makes to that function go
// to the stand-in, which can fail them or record them.
#pragma once

#include <windows.h>

#include <cstring>

// The slot of this program's import table that holds `dll`'s `name`.
inline void** ImportSlot(const char* dll, const char* name) {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleA(nullptr));
    auto* headers =
        reinterpret_cast<IMAGE_NT_HEADERS*>(base + reinterpret_cast<IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* from = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); from->Name;
         ++from) {
        if (lstrcmpiA(reinterpret_cast<char*>(base + from->Name), dll) != 0) continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + from->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + from->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            auto* byName = reinterpret_cast<IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<char*>(byName->Name), name) == 0)
                return reinterpret_cast<void**>(&slots->u1.Function);
        }
    }
    return nullptr;
}

// `Function` is the real function's type (decltype(&CreateProcessA)); `Real`
// gives the function the slot held, for the stand-in to pass calls on to.
template <typename Function>
class ImportPatch {
public:
    ImportPatch(const char* dll, const char* name, Function standIn) : slot_(ImportSlot(dll, name)) {
        if (!slot_) return;
        real_ = reinterpret_cast<Function>(*slot_);
        Point(reinterpret_cast<void*>(standIn));
    }
    ~ImportPatch() {
        if (slot_) Point(reinterpret_cast<void*>(real_));
    }
    ImportPatch(const ImportPatch&) = delete;
    ImportPatch& operator=(const ImportPatch&) = delete;

    bool Placed() const { return slot_ != nullptr; }
    Function Real() const { return real_; }

private:
    void Point(void* function) {
        DWORD was;
        if (!VirtualProtect(slot_, sizeof *slot_, PAGE_READWRITE, &was)) return;
        *slot_ = function;
        VirtualProtect(slot_, sizeof *slot_, was, &was);
    }

    void** slot_;
    Function real_ = nullptr;
};
