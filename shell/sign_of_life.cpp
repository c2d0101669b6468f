// The sign of life: a test that may wait on a server, run on a thread of its
// own while the launcher shows its task-bar button and keeps taking messages.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "shell/handles.h"
#include "shell/shell.h"
#include "shell/shell_state.h"

namespace shell {

namespace {

// The test's own block, with a copy of its context after it: the thread owns
// it and frees it when the test is over, so that a wait that ends first (a
// close, or a failed wait) leaves the thread nothing of the waiter's to write
// to. The answer is the thread's exit code: kAnsweredTrue, or the system's
// code that the test gave with its false.
struct alignas(8) TestAside {
    bool (*Test)(const void* context, uint32_t& failure);

    void* Context() { return this + 1; }
};

// No system code is all ones.
constexpr DWORD kAnsweredTrue = 0xFFFFFFFF;

DWORD WINAPI RunTestAside(void* parameter) {
    auto* aside = static_cast<TestAside*>(parameter);
    uint32_t failure = 0;
    bool answer = aside->Test(aside->Context(), failure);
    std::free(aside);
    return answer ? kAnsweredTrue : failure;
}

// Takes and handles every message waiting; false, with the code it carries,
// once the loop has been asked to end.
bool TakeMessages(int& quitCode) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            quitCode = static_cast<int>(message.wParam);
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

TestEnd EndOf(bool answer) { return answer ? TestEnd::True : TestEnd::False; }

// The end of a test whose thread has ended with `code`.
TestEnd EndOfThread(DWORD code, uint32_t& failure) {
    if (code == kAnsweredTrue) return TestEnd::True;
    failure = code;
    return TestEnd::False;
}

}  // namespace

TestEnd ShowSignOfLifeDuring(bool (*test)(const void* context, uint32_t& failure), const void* context,
                             size_t size, uint32_t& failure) {
    auto* aside = static_cast<TestAside*>(std::malloc(sizeof(TestAside) + size));
    if (aside) {
        aside->Test = test;
        std::memcpy(aside->Context(), context, size);
    }
    UniqueHandle thread(aside ? CreateThread(nullptr, 0, RunTestAside, aside, 0, nullptr) : nullptr);
    // Should the windows fail, the wait goes on without them: a box about it
    // would hold the start until the user answered it.
    ShowTaskBarButton();
    MarkHeldWait();
    // Without a thread of its own the test runs here, after the button.
    if (!thread.Valid()) {
        std::free(aside);
        return EndOf(test(context, failure));
    }
    // From here on the block is the thread's. The launcher keeps answering
    // while it waits: a window that takes no message for 5 s is marked "Not
    // Responding", and a close must not wait for the server.
    HANDLE handle = thread.Get();
    bool answered = false;
    int quitCode = 0;
    // A close that came with the answer still wins: the messages are taken
    // once more after it.
    while (TakeMessages(quitCode)) {
        if (answered) {
            DWORD code = 0;
            if (!GetExitCodeThread(handle, &code)) {
                failure = GetLastError();
                return TestEnd::False;
            }
            return EndOfThread(code, failure);
        }
        DWORD woken = MsgWaitForMultipleObjects(1, &handle, FALSE, INFINITE, QS_ALLINPUT);
        answered = woken == WAIT_OBJECT_0;
        // The test's own wait is the system's: there is no answer to go on without.
        if (!answered && woken != WAIT_OBJECT_0 + 1) {
            failure = GetLastError();
            return TestEnd::False;
        }
    }
    // The loop ends on its own quit, and the test's thread with the process.
    EndWithNothingMoreShown();
    PostQuitMessage(quitCode);
    return TestEnd::Closed;
}

}  // namespace shell
