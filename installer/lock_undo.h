// The lock as part of the installation's all-or-nothing. The MSI's lock
// keeps its record (installer/lock_record.h); its rollback (/desfazer
// /proteger <marca>) uses a record of its own mark only, acts only on the
// objects it names (the same identities at the same names) and leaves
// anything else alone; the commit (/concluir) drops the key with all it
// holds.
#pragma once

#include <windows.h>

#include "installer/lock.h"

enum class UndoDone { NothingKept, Removed, PutBack };

// Undoes the lock whose record carries `mark`: the folder it made removed
// (when empty), or the folder it swapped in removed and the old one moved
// back to the name. A record of another mark is dropped and not used. When
// the name or the aside name holds something else than what was recorded,
// nothing is changed: ERROR_OBJECT_NOT_FOUND, with the outcome's Step
// Folder for the name, MoveAside for the aside name; the record, of no use
// again, is dropped.
LockOutcome UndoLockFolder(const wchar_t* folder, const wchar_t* mark, UndoDone& done);
