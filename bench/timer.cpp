// Times programs from CreateProcess to their exit, in interleaved rounds, each
// run paired with a run of the baseline next to it, and prints min / median /
// max per program, the median of its ratios to the paired baseline runs (the
// target) and its min against the min of those baseline runs (the runs least
// disturbed by whatever else the machine does). Every program must end by itself with exit
// code 0.
//
//   timer --rounds N --limit R --baseline LABEL=PATH
//         [--program LABEL=PATH]... [--reference LABEL=PATH]...
//
// --program rows are held to a median ratio <= R (exit code 1 when one is
// over); --reference rows are only shown. Each run is put in a job of
// its own making, and the next run starts only when every process it started
// (the module a launcher starts, too) has ended, so that runs do not overlap.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr DWORD kPatience = 15000;  // ms for a run to end; generous, Wine on a busy machine is slow

struct Program {
    std::string Label;
    std::string Path;
    bool Checked = false;  // held to the limit
    bool Baseline = false;
    std::vector<double> Milliseconds;
    std::vector<double> Ratios;          // of each run to the baseline's run paired with it
    std::vector<double> PairedBaseline;  // those baseline runs
};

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

// Runs the program once; false with a message on stderr when it could not be
// started, did not end in time, or did not end with 0.
bool RunOnce(const Program& program, double& milliseconds) {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (!job) {
        std::fprintf(stderr, "CreateJobObject failed: %lu\n", GetLastError());
        return false;
    }
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    // A run that hangs takes its module with it when the job is closed.
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);

    std::string commandLine = "\"" + program.Path + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    LARGE_INTEGER frequency, begin, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&begin);
    // Suspended until it is in the job, so that what it starts is in it too.
    if (!CreateProcessA(program.Path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED,
                        nullptr, nullptr, &startup, &started)) {
        std::fprintf(stderr, "%s: CreateProcess failed: %lu\n", program.Label.c_str(), GetLastError());
        CloseHandle(job);
        return false;
    }
    bool inJob = AssignProcessToJobObject(job, started.hProcess) != FALSE;
    ResumeThread(started.hThread);
    DWORD waited = WaitForSingleObject(started.hProcess, kPatience);
    QueryPerformanceCounter(&end);
    milliseconds = 1000.0 * static_cast<double>(end.QuadPart - begin.QuadPart) / frequency.QuadPart;

    bool ok = true;
    DWORD code = 0;
    if (waited != WAIT_OBJECT_0) {
        std::fprintf(stderr, "%s: did not end within %lu ms\n", program.Label.c_str(), kPatience);
        TerminateProcess(started.hProcess, 99);
        ok = false;
    } else if (GetExitCodeProcess(started.hProcess, &code) && code != 0) {
        std::fprintf(stderr, "%s: ended with exit code %lu\n", program.Label.c_str(), code);
        ok = false;
    }
    // Wait for what the run started (the module) to end as well.
    if (inJob) {
        for (DWORD slept = 0; !JobIsEmpty(job) && slept < kPatience; slept += 1) Sleep(1);
    } else {
        Sleep(200);  // no job here: give the module the time it takes to end
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    CloseHandle(job);
    return ok;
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
                 "[--reference LABEL=PATH]...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 20;
    double limit = 1.10;
    std::vector<Program> programs;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (i + 1 >= argc) return Usage();
        const char* value = argv[++i];
        if (option == "--rounds") {
            rounds = std::atoi(value);
        } else if (option == "--limit") {
            limit = std::atof(value);
        } else if (option == "--baseline" || option == "--program" || option == "--reference") {
            Program program;
            if (!ParseProgram(value, program)) return Usage();
            program.Baseline = option == "--baseline";
            program.Checked = option == "--program";
            if (program.Baseline) programs.insert(programs.begin(), program);
            else programs.push_back(program);
        } else {
            return Usage();
        }
    }
    if (rounds < 1 || programs.empty() || !programs.front().Baseline) return Usage();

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
    bool ok = true;
    for (const Program& program : programs) {
        double ignored;
        ok = RunOnce(program, ignored) && ok;
    }
    if (!ok) return 1;

    // Interleaved and paired: each round runs every other program once, each
    // right next to a run of the baseline (before it in even rounds, after it
    // in odd ones), and starts one program further on than the round before.
    // What else the machine does then slows both runs of a pair alike, or
    // either one at random, which the median of the pairs' ratios shrugs off;
    // medians taken of runs far apart in time would not.
    Program& baseline = programs.front();
    size_t others = programs.size() - 1;
    for (int round = 0; round < rounds; ++round) {
        for (size_t k = 0; k < others; ++k) {
            Program& program = programs[1 + (round + k) % others];
            double bare = 0, measured = 0;
            bool baselineFirst = round % 2 == 0;
            if (baselineFirst && !RunOnce(baseline, bare)) return 1;
            if (!RunOnce(program, measured)) return 1;
            if (!baselineFirst && !RunOnce(baseline, bare)) return 1;
            baseline.Milliseconds.push_back(bare);
            program.Milliseconds.push_back(measured);
            program.Ratios.push_back(measured / bare);
            program.PairedBaseline.push_back(bare);
        }
    }

    bool within = true;
    std::printf("%-18s %8s %8s %8s %14s %11s\n", "program", "min ms", "median", "max ms", "median / bare",
                "min / bare");
    for (const Program& program : programs) {
        const std::vector<double>& times = program.Milliseconds;
        double least = *std::min_element(times.begin(), times.end());
        double ratio = 1.0, leastRatio = 1.0;
        if (!program.Baseline) {
            ratio = Median(program.Ratios);
            leastRatio =
                least / *std::min_element(program.PairedBaseline.begin(), program.PairedBaseline.end());
        }
        const char* verdict = "";
        if (program.Checked) {
            bool over = ratio > limit;
            within = within && !over;
            verdict = over ? "  OVER" : "  ok";
        }
        std::printf("%-18s %8.1f %8.1f %8.1f %14.3f %11.3f%s\n", program.Label.c_str(), least, Median(times),
                    *std::max_element(times.begin(), times.end()), ratio, leastRatio, verdict);
    }
    std::printf(
        "%d rounds, from CreateProcess to exit; median / bare: the median of the ratios of paired runs;\n"
        "target: median / bare <= %.2f\n",
        rounds, limit);
    return within ? 0 : 1;
}
