// Times programs that start the benchmark's module, in interleaved rounds,
// each run paired with a run of the baseline right next to it. Two figures per
// run, both counted from the moment before CreateProcess:
//   exit:   until the program has ended;
//   module: until the module's first instruction, which the module notes itself
//           (module.cpp), the figure a user waits for.
// For each figure and program: min / median / max, the median of the ratios of
// its runs to the paired baseline runs (the target), and its min against the
// min of those baseline runs. Every run must end with exit code 0 and start
// the module.
//
//   timer --rounds N --limit R --baseline LABEL=PATH
//         [--program LABEL=PATH]... [--control LABEL=PATH]... [--reference LABEL=PATH]...
//         [--argument TEXT] [--warning LABEL=PATH]... [--lookups FILE]
//
// --program rows are held to median ratios <= R on both figures (exit code 1
// when one is over); --control and --reference rows are only shown (a control
// is the baseline again under another label: its ratios show the noise). Each
// run is put in a job of its own making, and the next run starts only when
// every process it started (the module, too) has ended, so that runs do not
// overlap. --argument goes, quoted, onto every command line: the starters take
// it as the module to start (one on a share), the launchers ignore it.
//
// --warning rows are launchers whose module cannot be reached (a server that
// is off): each is run N times after the rounds, timed to its task-bar button
// (the application window visible) and to its warning box, whose OK is then
// pressed; it must end with exit code 1. FILE, when given, holds the count of
// the server's lookups, read before the run and when the box is up: what the
// launcher's own run asked of the server. The button is held to 150 ms after
// the launcher's own start, taken as its time less the median time from
// CreateProcess to the first instruction of the --reference row (a program
// that does nothing but start).
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "module_start.h"
#include "shell/handles.h"
#include "shell/start_failure.h"

namespace {

constexpr DWORD kPatience = 15000;  // ms for a run to end; generous, Wine on a busy machine is slow
constexpr DWORD kSettle = 100;      // ms between runs

enum class Role { Baseline, Program, Control, Reference, Warning };

constexpr double kSignOfLifeLimit = 150;  // ms after the launcher's own start

std::string g_argument;  // --argument, quoted, or empty

struct Figure {
    std::vector<double> Milliseconds;
    std::vector<double> Ratios;          // of each run to the baseline's run paired with it
    std::vector<double> PairedBaseline;  // those baseline runs
};

struct Program {
    std::string Label;
    std::string Path;
    Role Kind = Role::Program;
    Figure Exit;
    Figure Module;
    // Warning rows: to the task-bar button, to the box, the server's lookups.
    std::vector<double> Button, Box, Lookups;
};

struct Run {
    double Exit = 0;
    double Module = 0;
};

class ModuleClock {
public:
    bool Open() {
        section_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(ModuleStart),
                                      kModuleStartSection);
        if (!section_) return false;
        start_ = static_cast<volatile ModuleStart*>(
            MapViewOfFile(section_, FILE_MAP_WRITE, 0, 0, sizeof(ModuleStart)));
        return start_ != nullptr;
    }
    void Reset() { start_->Counter = 0; }
    LONGLONG Counter() const { return start_->Counter; }

private:
    HANDLE section_ = nullptr;  // held to the end of the timer
    volatile ModuleStart* start_ = nullptr;
};

ModuleClock g_clock;
double g_ticksPerMillisecond = 0;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

bool JobIsEmpty(HANDLE job) {
    JOBOBJECT_BASIC_ACCOUNTING_INFORMATION info{};
    if (!QueryInformationJobObject(job, JobObjectBasicAccountingInformation, &info, sizeof info, nullptr))
        return false;
    return info.ActiveProcesses == 0;
}

struct Started {
    UniqueHandle Process;
    UniqueHandle Thread;
    DWORD Pid = 0;
};

// Starts the program with `flags`, its path quoted on the command line and
// --argument after it, and notes in `begin` the moment before the start. Wine
// on a busy machine now and then fails a start with an internal error (1359)
// before the program has run at all: that start is tried again, as the
// launchers try theirs, and the time counts from the start that ran. False
// with a message on stderr when no start ran.
bool Start(const Program& program, DWORD flags, LARGE_INTEGER& begin, Started& started) {
    std::string commandLine = "\"" + program.Path + "\"" + g_argument;
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (!shell::StartTryingAgain([&] {
            QueryPerformanceCounter(&begin);
            return CreateProcessA(program.Path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                                  nullptr, nullptr, &startup, &info) != FALSE;
        })) {
        std::fprintf(stderr, "%s: CreateProcess failed: %lu\n", program.Label.c_str(), GetLastError());
        return false;
    }
    started.Process = UniqueHandle(info.hProcess);
    started.Thread = UniqueHandle(info.hThread);
    started.Pid = info.dwProcessId;
    return true;
}

// Runs the program once; false with a message on stderr when it could not be
// started, did not end in time, did not end with 0 or did not start the module.
bool RunOnce(const Program& program, Run& run) {
    UniqueHandle job(CreateJobObjectA(nullptr, nullptr));
    if (!job.Valid()) {
        std::fprintf(stderr, "CreateJobObject failed: %lu\n", GetLastError());
        return false;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // A run that hangs takes its module with it when the job is closed.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job.Get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);

    g_clock.Reset();
    Started started;
    LARGE_INTEGER begin, end;
    // Suspended until it is in the job, so that what it starts is in it too.
    if (!Start(program, CREATE_SUSPENDED, begin, started)) return false;
    bool inJob = AssignProcessToJobObject(job.Get(), started.Process.Get()) != FALSE;
    ResumeThread(started.Thread.Get());
    DWORD waited = WaitForSingleObject(started.Process.Get(), kPatience);
    QueryPerformanceCounter(&end);
    run.Exit = static_cast<double>(end.QuadPart - begin.QuadPart) / g_ticksPerMillisecond;

    bool ok = true;
    DWORD code = 0;
    if (waited != WAIT_OBJECT_0) {
        std::fprintf(stderr, "%s: did not end within %lu ms\n", program.Label.c_str(), kPatience);
        TerminateProcess(started.Process.Get(), 99);
        ok = false;
    } else if (GetExitCodeProcess(started.Process.Get(), &code) && code != 0) {
        std::fprintf(stderr, "%s: ended with exit code %lu\n", program.Label.c_str(), code);
        ok = false;
    }
    // Wait for what the run started (the module) to end as well.
    if (inJob) {
        for (DWORD slept = 0; !JobIsEmpty(job.Get()) && slept < kPatience; slept += 1) Sleep(1);
    } else {
        // No job here: wait for the module to note its start, then give it
        // the little time it takes to end.
        for (DWORD slept = 0; g_clock.Counter() == 0 && slept < kPatience; slept += 1) Sleep(1);
        Sleep(50);
    }
    LONGLONG moduleStart = g_clock.Counter();
    if (ok && moduleStart == 0) {
        std::fprintf(stderr, "%s: the module did not start\n", program.Label.c_str());
        ok = false;
    }
    run.Module = static_cast<double>(moduleStart - begin.QuadPart) / g_ticksPerMillisecond;
    // Wine's server, the X server and the desktop process are still busy with
    // the run's windows for a moment after its processes have ended; the next
    // run should not pay for that (on a workstation nobody starts launchers
    // back to back).
    Sleep(kSettle);
    return ok;
}

struct FoundWindow {
    DWORD Pid;
    const char* ClassName;
    HWND Window;
};

// A lambda has no CALLBACK convention to give EnumWindows on x86.
BOOL CALLBACK MatchWindow(HWND window, LPARAM data) {
    auto* found = reinterpret_cast<FoundWindow*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[32] = {};
    if (owner != found->Pid || !IsWindowVisible(window) ||
        !GetClassNameA(window, className, sizeof className) || std::strcmp(className, found->ClassName) != 0)
        return TRUE;
    found->Window = window;
    return FALSE;
}

// A visible top-level window of process `pid` of class `className`, or null.
HWND VisibleWindowOf(DWORD pid, const char* className) {
    FoundWindow found{pid, className, nullptr};
    EnumWindows(MatchWindow, reinterpret_cast<LPARAM>(&found));
    return found.Window;
}

// The number in FILE (the server's lookup count), or -1.
double ReadCount(const std::string& file) {
    if (file.empty()) return -1;
    UniqueFile count(CreateFileA(file.c_str(), GENERIC_READ,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr));
    if (!count.Valid()) return -1;
    char text[32] = {};
    DWORD got = 0;
    return ReadFile(count.Get(), text, sizeof text - 1, &got, nullptr) && got ? std::atof(text) : -1;
}

// Runs a launcher whose module cannot be reached until its warning box is up,
// then presses OK; false with a message on stderr when it did not go so.
bool RunUntilWarning(Program& program, const std::string& lookupsFile) {
    double lookupsBefore = ReadCount(lookupsFile);
    Started started;
    LARGE_INTEGER begin, now;
    if (!Start(program, 0, begin, started)) return false;
    double button = -1, box = -1;
    HWND boxWindow = nullptr;
    for (;;) {
        QueryPerformanceCounter(&now);
        double elapsed = static_cast<double>(now.QuadPart - begin.QuadPart) / g_ticksPerMillisecond;
        if (button < 0 && VisibleWindowOf(started.Pid, "TApplication")) button = elapsed;
        if ((boxWindow = VisibleWindowOf(started.Pid, "#32770"))) {
            box = elapsed;
            break;
        }
        if (elapsed > kPatience || WaitForSingleObject(started.Process.Get(), 0) == WAIT_OBJECT_0) break;
        Sleep(1);
    }
    double lookupsAfter = ReadCount(lookupsFile);
    bool ok = true;
    if (!boxWindow) {
        std::fprintf(stderr, "%s: no warning box\n", program.Label.c_str());
        TerminateProcess(started.Process.Get(), 99);
        ok = false;
    } else {
        PostMessageA(boxWindow, WM_COMMAND, IDOK, 0);
        DWORD code = 0;
        if (WaitForSingleObject(started.Process.Get(), kPatience) != WAIT_OBJECT_0) {
            std::fprintf(stderr, "%s: did not end after its warning\n", program.Label.c_str());
            TerminateProcess(started.Process.Get(), 99);
            ok = false;
        } else if (GetExitCodeProcess(started.Process.Get(), &code) && code != 1) {
            std::fprintf(stderr, "%s: ended with exit code %lu, not 1\n", program.Label.c_str(), code);
            ok = false;
        }
    }
    if (ok && button < 0) {
        std::fprintf(stderr, "%s: its task-bar button never showed\n", program.Label.c_str());
        ok = false;
    }
    if (ok) {
        program.Button.push_back(button);
        program.Box.push_back(box);
        if (lookupsBefore >= 0 && lookupsAfter >= 0) program.Lookups.push_back(lookupsAfter - lookupsBefore);
    }
    Sleep(kSettle);
    return ok;
}

// Prints the warning rows; false when a button came later than the limit.
bool PrintWarnings(const std::vector<Program>& programs, double startUp) {
    bool within = true;
    std::printf("-- a server that is off: from CreateProcess to the task-bar button and to the warning\n");
    std::printf("%-22s %10s %10s %16s %10s %10s %9s\n", "program", "button min", "median", "less start-up",
                "box min", "median", "lookups");
    for (const Program& program : programs) {
        if (program.Kind != Role::Warning) continue;
        double button = Median(program.Button);
        double own = startUp >= 0 ? button - startUp : button;
        bool over = own > kSignOfLifeLimit;
        within = within && !over;
        double lookups = program.Lookups.empty() ? -1 : Median(program.Lookups);
        std::printf("%-22s %10.1f %10.1f %16.1f %10.1f %10.1f %9.0f%s\n", program.Label.c_str(),
                    *std::min_element(program.Button.begin(), program.Button.end()), button, own,
                    *std::min_element(program.Box.begin(), program.Box.end()), Median(program.Box), lookups,
                    over ? "  OVER" : "  ok");
    }
    std::printf(
        "less start-up: the button's median less the median time from CreateProcess to the first\n"
        "instruction of a program that only starts (%.1f ms); target <= %.0f ms. lookups: the median\n"
        "count of the server's lookups during one run, until the warning.\n",
        startUp, kSignOfLifeLimit);
    return within;
}

void Record(Figure& figure, Figure& baseline, double measured, double bare) {
    baseline.Milliseconds.push_back(bare);
    figure.Milliseconds.push_back(measured);
    figure.Ratios.push_back(measured / bare);
    figure.PairedBaseline.push_back(bare);
}

// Prints one figure's table; false when a --program row is over the limit.
bool PrintFigure(const char* title, const std::vector<Program>& programs, Figure Program::*which,
                 double limit) {
    bool within = true;
    std::printf("-- %s\n", title);
    std::printf("%-22s %8s %8s %8s %14s %11s\n", "program", "min ms", "median", "max ms", "median / bare",
                "min / bare");
    for (const Program& program : programs) {
        if (program.Kind == Role::Warning) continue;
        const Figure& figure = program.*which;
        const std::vector<double>& times = figure.Milliseconds;
        double least = *std::min_element(times.begin(), times.end());
        double ratio = 1.0, leastRatio = 1.0;
        if (program.Kind != Role::Baseline) {
            ratio = Median(figure.Ratios);
            leastRatio =
                least / *std::min_element(figure.PairedBaseline.begin(), figure.PairedBaseline.end());
        }
        const char* verdict = "";
        if (program.Kind == Role::Program) {
            bool over = ratio > limit;
            within = within && !over;
            verdict = over ? "  OVER" : "  ok";
        }
        std::printf("%-22s %8.1f %8.1f %8.1f %14.3f %11.3f%s\n", program.Label.c_str(), least, Median(times),
                    *std::max_element(times.begin(), times.end()), ratio, leastRatio, verdict);
    }
    return within;
}

bool ParseProgram(const char* text, Program& program) {
    const char* equals = std::strchr(text, '=');
    if (!equals || equals == text || !equals[1]) return false;
    program.Label.assign(text, equals);
    program.Path = equals + 1;
    return true;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: timer --rounds N --limit R --baseline LABEL=PATH [--program LABEL=PATH]... "
                 "[--control LABEL=PATH]... [--reference LABEL=PATH]... [--argument TEXT] "
                 "[--warning LABEL=PATH]... [--lookups FILE]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 20;
    double limit = 1.05;
    std::vector<Program> programs;
    std::string lookupsFile;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        if (option == "--rounds") {
            rounds = std::atoi(value);
        } else if (option == "--limit") {
            limit = std::atof(value);
        } else if (option == "--argument") {
            g_argument = std::string(" \"") + value + "\"";
        } else if (option == "--lookups") {
            lookupsFile = value;
        } else if (option == "--baseline" || option == "--program" || option == "--control" ||
                   option == "--reference" || option == "--warning") {
            Program program;
            if (!ParseProgram(value, program)) return Usage();
            program.Kind = option == "--baseline"  ? Role::Baseline
                           : option == "--program" ? Role::Program
                           : option == "--control" ? Role::Control
                           : option == "--warning" ? Role::Warning
                                                   : Role::Reference;
            if (program.Kind == Role::Baseline) programs.insert(programs.begin(), program);
            else programs.push_back(program);
        } else {
            return Usage();
        }
    }
    if (rounds < 1 || programs.size() < 2 || programs.front().Kind != Role::Baseline ||
        programs[1].Kind == Role::Baseline)
        return Usage();

    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    g_ticksPerMillisecond = static_cast<double>(frequency.QuadPart) / 1000.0;
    if (!g_clock.Open()) {
        std::fprintf(stderr, "the module's section could not be made: %lu\n", GetLastError());
        return 1;
    }

    // On Windows the desktop is always there. Wine makes it (and starts its
    // desktop process) for the first window and closes it again when the last
    // program that has a window ends: a window of the timer's own keeps it
    // open, so that no run pays for the desktop's start.
    HWND keeper = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (!keeper) {
        std::fprintf(stderr, "CreateWindowEx failed: %lu\n", GetLastError());
        return 1;
    }

    // One run of each first, untimed: the file cache and Wine's own start-up
    // should not count against whichever program happens to be first.
    // Warning rows go last, out of the paired rounds.
    std::stable_partition(programs.begin(), programs.end(),
                          [](const Program& program) { return program.Kind != Role::Warning; });
    size_t paired = static_cast<size_t>(std::count_if(
        programs.begin(), programs.end(), [](const Program& p) { return p.Kind != Role::Warning; }));
    bool ok = true;
    for (const Program& program : programs) {
        Run ignored;
        if (program.Kind != Role::Warning) ok = RunOnce(program, ignored) && ok;
    }
    if (!ok) return 1;

    // Interleaved and paired: each round runs every other program once, each
    // right next to a run of the baseline (before it in even rounds, after it
    // in odd ones), and starts one program further on than the round before.
    // What else the machine does then slows both runs of a pair alike, or
    // either one at random, which the median of the pairs' ratios shrugs off;
    // medians taken of runs far apart in time would not.
    Program& baseline = programs.front();
    size_t others = paired - 1;
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < others; ++k) {
            Program& program = programs[1 + (round + k) % others];
            Run bare, measured;
            bool baselineFirst = round % 2 == 0;
            if (baselineFirst && !RunOnce(baseline, bare)) return 1;
            if (!RunOnce(program, measured)) return 1;
            if (!baselineFirst && !RunOnce(baseline, bare)) return 1;
            Record(program.Exit, baseline.Exit, measured.Exit, bare.Exit);
            Record(program.Module, baseline.Module, measured.Module, bare.Module);
        }
    }

    for (Program& program : programs) {
        if (program.Kind != Role::Warning) continue;
        for (int round = 0; round < rounds; ++round)
            if (!RunUntilWarning(program, lookupsFile)) return 1;
    }

    // With only warning rows to time, the paired rounds give the start-up
    // figure that the warning table uses, and nothing else worth a table.
    bool within = true;
    bool tables = std::any_of(programs.begin(), programs.end(),
                              [](const Program& p) { return p.Kind == Role::Program; });
    if (tables) {
        within = PrintFigure("from CreateProcess to the program's exit", programs, &Program::Exit, limit);
        std::printf("\n");
        within = PrintFigure("from CreateProcess to the module's first instruction", programs,
                             &Program::Module, limit) &&
                 within;
        std::printf(
            "\n%d rounds; median / bare: the median of the ratios of paired runs (a run and the %s's\n"
            "run right next to it); target for each launcher, both figures: <= %.2f\n",
            rounds, baseline.Label.c_str(), limit);
    }
    if (paired < programs.size()) {
        double startUp = -1;
        for (const Program& program : programs)
            if (program.Kind == Role::Reference) startUp = Median(program.Module.Milliseconds);
        if (tables) std::printf("\n");
        within = PrintWarnings(programs, startUp) && within;
    }
    return within ? 0 : 1;
}
