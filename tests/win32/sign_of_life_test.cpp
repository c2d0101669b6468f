// The file test beside the sign of life, run for real: when the wait for its
// thread ends first (a failed wait, or a close), the thread answers later into
// memory of its own, never into the frame of the call that has returned. The
// failed wait is made by this program's own imports of the wait calls,
// pointed for the test at stand-ins that fail a wait on a thread.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <optional>

#include "shell/handles.h"
#include "shell/shell.h"
#include "tests/win32/import_patch.h"

namespace {

constexpr DWORD kPatience = 15000;
const char kMarker[] = "caller's bytes";

// What the test's thread met, kept by the driver.
struct Seen {
    UniqueHandle Started{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle Go{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle Thread;  // the test's thread, opened by itself
    DWORD ThreadId = 0;
    char Context[sizeof kMarker] = {};
};
Seen* g_seen = nullptr;

// Lets the driver know its thread, waits for the go (or gives up), then reads
// its context.
bool HeldTest(const void* context, uint32_t& /*failure*/) {
    g_seen->ThreadId = GetCurrentThreadId();
    g_seen->Thread = UniqueHandle(OpenThread(SYNCHRONIZE, FALSE, g_seen->ThreadId));
    SetEvent(g_seen->Started.Get());
    WaitForSingleObject(g_seen->Go.Get(), 5000);
    std::memcpy(g_seen->Context, context, sizeof g_seen->Context);
    return true;
}

// Starts the test with its context in this call's own frame, which is gone
// once it returns.
__attribute__((noinline)) shell::TestEnd StartHeldTest() {
    char context[sizeof kMarker];
    std::memcpy(context, kMarker, sizeof context);
    uint32_t failure = 0;
    return shell::ShowSignOfLifeDuring(HeldTest, context, sizeof context, failure);
}

// Fills the stack where the frame of the call that has just returned was, lets
// the test answer, waits until its thread has ended, and tells whether every
// byte is still as filled.
__attribute__((noinline)) bool FrameUntouchedWhileTheTestEnds() {
    volatile unsigned char frame[16384];
    for (volatile unsigned char& byte : frame) byte = 0x5A;
    SetEvent(g_seen->Go.Get());
    EXPECT_EQ(WaitForSingleObject(g_seen->Thread.Get(), kPatience), WAIT_OBJECT_0) << "the test did not end";
    for (volatile unsigned char& byte : frame)
        if (byte != 0x5A) return false;
    return true;
}

using MsgWaitFunction = decltype(&MsgWaitForMultipleObjects);
using WaitFunction = decltype(&WaitForSingleObject);
WaitFunction g_realWait = nullptr;

DWORD WINAPI FailingMsgWait(DWORD, const HANDLE*, BOOL, DWORD, DWORD) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

// Fails a wait on the test's thread only: GoogleTest waits on threads of its own.
DWORD WINAPI FailingWaitOnTheTest(HANDLE handle, DWORD milliseconds) {
    DWORD thread = GetThreadId(handle);
    // The test's thread says who it is once it runs.
    if (thread) g_realWait(g_seen->Started.Get(), kPatience);
    if (!thread || thread != g_seen->ThreadId) return g_realWait(handle, milliseconds);
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
}

enum class WaitEnds { Fails, ByAClose };

struct EndBeforeTheAnswer {
    const char* Name;
    WaitEnds How;
    shell::TestEnd Expected;
};

const EndBeforeTheAnswer kEnds[] = {
    {"the wait fails", WaitEnds::Fails, shell::TestEnd::False},
    {"the launcher is closed", WaitEnds::ByAClose, shell::TestEnd::Closed},
};

TEST(SignOfLife, ATestThatOutlivesItsWaitAnswersIntoMemoryOfItsOwn) {
    for (const EndBeforeTheAnswer& c : kEnds) {
        SCOPED_TRACE(c.Name);
        // Left to the process: the test's thread may outlive a failed check.
        Seen& seen = *new Seen;
        g_seen = &seen;
        shell::TestEnd end;
        {
            // Whichever call the wait is made with, a wait on a thread fails.
            std::optional<ImportPatch<MsgWaitFunction>> msgWait;
            std::optional<ImportPatch<WaitFunction>> wait;
            if (c.How == WaitEnds::Fails) {
                msgWait.emplace("user32.dll", "MsgWaitForMultipleObjects", &FailingMsgWait);
                wait.emplace("kernel32.dll", "WaitForSingleObject", &FailingWaitOnTheTest);
                g_realWait = wait->Real();
                ASSERT_TRUE(msgWait->Placed());
            }
            if (c.How == WaitEnds::ByAClose) PostQuitMessage(7);
            end = StartHeldTest();
        }
        EXPECT_EQ(end, c.Expected);
        ASSERT_EQ(WaitForSingleObject(seen.Started.Get(), kPatience), WAIT_OBJECT_0) << "the test never ran";
        EXPECT_TRUE(FrameUntouchedWhileTheTestEnds())
            << "the test's thread wrote into a frame that had returned";
        EXPECT_STREQ(seen.Context, kMarker) << "the test read a frame that had returned";
        if (c.How == WaitEnds::ByAClose) {
            // The quit that ended the wait is there again for the message loop.
            MSG quit;
            ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit was lost";
            EXPECT_EQ(quit.wParam, 7u);
        }
    }
}

}  // namespace
