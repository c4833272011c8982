/*
 * Judges whether a bench run can be relied on, by looking at the machine before and after it and
 * at the stability figures of the measured modes. startMachineState must come first: it fills the
 * file-wide set of allowed processors that the task count, the tick sums and the governor lookup
 * filter by, then takes the first snapshot. finishMachineState takes the second, and the shares of
 * processor time and steal are differences between the two. collectReasons compares all of this
 * with the limits and rewrites one shared table, from which the printed warning and the JSON are
 * both written. Outside Linux the snapshots hold little but the wall time, and unknown figures
 * stay negative or zero so that they are not judged.
 */
#include "shell/bench_machine.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <dirent.h>
#include <sched.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "raster/reciprocal.h"
#include "shell/json_text.h"

namespace {

// The processors the process may use, as a bit set (the kernel's own limit is far beyond any
// machine this runs on; past it the processors are not looked at).
constexpr int MaxProcessors = 1024;

// Only differences between two readings mean anything, as the steady clock has no fixed starting
// point; it does not jump when the system time is set.
double wallNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

#if defined(__linux__)
// Indexed by processor number and filled by startMachineState. Until then it is all false, and the
// functions that filter by it find nothing.
bool Allowed[MaxProcessors];

// Sums the time of all threads of the process, so with several threads it can grow faster than
// wallNow. A failed call gives 0.0, which cpuShare takes as not known when it stands in the last
// snapshot.
double cpuNow() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return 0.0;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The first line of a small file, without its line end; false where it cannot be read.
bool readLine(const char* path, char* line, int size) {
    std::FILE* const file = std::fopen(path, "r");
    if (file == nullptr) return false;
    const bool got = std::fgets(line, size, file) != nullptr;
    std::fclose(file);
    // Where the line was cut at size there is no line end; strcspn then gives the full length and
    // the write falls on the terminator already there.
    if (got) line[std::strcspn(line, "\n")] = '\0';
    return got;
}

// Runnable tasks (threads) of other processes whose last processor is one the bench may use:
// each of them competes with the bench for its processor, or is about to.
int runnableBeside() {
    // Without /proc the count is -1, not 0, so that collectReasons can tell unknown from idle.
    DIR* const proc = opendir("/proc");
    if (proc == nullptr) return -1;
    const long self = static_cast<long>(getpid());
    int count = 0;
    while (const dirent* const process = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(process->d_name, &end, 10);
        // Keeps only entries that are a number throughout: "1234" leaves end at the terminator,
        // while "self" or "meminfo" stops at a letter. The bench's own process is left out, as its
        // threads are not competition.
        if (*end != '\0' || pid <= 0 || pid == self) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%ld/task", pid);
        DIR* const tasks = opendir(path);
        if (tasks == nullptr) continue; // ended meanwhile
        while (const dirent* const task = readdir(tasks)) {
            // Skips "." and "..", which readdir returns along with the thread ids.
            if (task->d_name[0] == '.') continue;
            char statPath[320];
            char line[1024];
            std::snprintf(statPath, sizeof statPath, "/proc/%ld/task/%s/stat", pid, task->d_name);
            // A thread may end between the listing and this read; it then no longer competes and
            // is passed over.
            if (!readLine(statPath, line, sizeof line)) continue;
            // The command name, in brackets, may hold spaces: the fields start after its last ')'.
            const char* field = std::strrchr(line, ')');
            if (field == nullptr) continue;
            // Steps over the bracket and the space behind it.
            field += 2; // the state, field 3
            if (*field != 'R') continue;
            // Counts fields by their spaces. The state is field 3, so the first space leads to
            // field 4 and the 36th to field 39, the processor the task last ran on. If the line
            // ends earlier, processor stays -1 and the task is not counted.
            int index = 3;
            int processor = -1;
            for (const char* c = field; *c != '\0'; ++c) {
                if (*c != ' ') continue;
                if (++index == 39) {
                    processor = std::atoi(c + 1);
                    break;
                }
            }
            // The range is tested before the lookup, because the number comes from the kernel and
            // may lie beyond the table.
            if (processor >= 0 && processor < MaxProcessors && Allowed[processor]) ++count;
        }
        closedir(tasks);
    }
    closedir(proc);
    return count;
}

// The total and steal ticks of /proc/stat, summed over the bench's processors.
void processorTicks(MachineSnapshot& s) {
    // Both sums stay 0 when the file cannot be opened, and stealShare then reports not known.
    s.totalTicks = s.stealTicks = 0;
    std::FILE* const file = std::fopen("/proc/stat", "r");
    if (file == nullptr) return;
    char line[512];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        int processor = -1;
        unsigned long long t[8] = {};
        // user nice system idle iowait irq softirq steal
        if (std::sscanf(line, "cpu%d %llu %llu %llu %llu %llu %llu %llu %llu", &processor, &t[0], &t[1],
                        &t[2], &t[3], &t[4], &t[5], &t[6], &t[7]) != 9)
            continue;
        if (processor < 0 || processor >= MaxProcessors || !Allowed[processor]) continue;
        // Steal is part of the total too, so stealTicks over totalTicks is a true fraction of the
        // processors' time.
        for (const unsigned long long ticks : t) s.totalTicks += ticks;
        s.stealTicks += t[7];
    }
    std::fclose(file);
}

MachineSnapshot snapshot() {
    MachineSnapshot s{};
    // Zero is a valid load, so a negative value marks one that could not be read.
    s.load1 = -1.0;
    char line[256];
    if (readLine("/proc/loadavg", line, sizeof line)) s.load1 = std::atof(line);
    s.runnableBeside = runnableBeside();
    processorTicks(s);
    // The two clocks are read next to each other and after the slow walk through /proc, so they
    // cover the same interval and the first snapshot's walk stays out of it.
    s.wallSeconds = wallNow();
    s.cpuSeconds = cpuNow();
    return s;
}

// The allowed processors as taskset -c lists them: ranges of three or more as "a-b".
void listProcessors(char* out, int size) {
    int used = 0;
    out[0] = '\0';
    // One pass writes at most ten characters, such as ",1000-1023", so a reserve of 16 keeps both
    // snprintf calls from being cut and used below size. A list too long for the buffer ends after
    // a whole entry.
    for (int p = 0; p < MaxProcessors && used < size - 16; ++p) {
        if (!Allowed[p]) continue;
        int last = p;
        while (last + 1 < MaxProcessors && Allowed[last + 1]) ++last;
        used += std::snprintf(out + used, size - used, used ? ",%d" : "%d", p);
        // With 0, 1, 2, 5 and 6 allowed, the first run has last = 2, beyond p + 1, and gives
        // "0-2"; the second has last = 6, just p + 1, and gives ",5,6".
        if (last > p) used += std::snprintf(out + used, size - used, "%c%d", last > p + 1 ? '-' : ',', last);
        // The loop's own increment then moves past the run just written.
        p = last;
    }
}

// The governors of the bench's processors: one name, or every name seen joined by "/".
void readGovernors(char* out, int size) {
    out[0] = '\0';
    for (int p = 0; p < MaxProcessors; ++p) {
        if (!Allowed[p]) continue;
        char path[96];
        char name[32];
        std::snprintf(path, sizeof path, "/sys/devices/system/cpu/cpu%d/cpufreq/scaling_governor", p);
        // An empty name must not get further: strstr would find it at once and the search below
        // would advance by zero characters for ever.
        if (!readLine(path, name, sizeof name) || name[0] == '\0') continue;
        bool seen = false;
        // Looks for the name as a whole entry between slashes, not as a part of a longer one. With
        // "powersave/performance" in out, "performance" follows a '/' and ends at the terminator,
        // so it counts as seen.
        for (const char* at = out; (at = std::strstr(at, name)) != nullptr; at += std::strlen(name)) {
            const char after = at[std::strlen(name)];
            if ((at == out || at[-1] == '/') && (after == '\0' || after == '/')) seen = true;
        }
        if (seen) continue;
        const int used = static_cast<int>(std::strlen(out));
        std::snprintf(out + used, size - used, used ? "/%s" : "%s", name);
    }
}
#endif

// One reason of the warning: what crossed its limit, and what to do.
struct Reason {
    const char* key;
    const char* title; // a few words for a summary
    // The only text a reason owns. Key, title and advice are kept as pointers, so they must
    // outlive the table, as string literals do.
    char text[400];
    const char* advice;
    int modes[RenderModeCount]; // the modes it concerns, each once; none: the whole run
    int modeCount;
};
// nextReason does not check this bound. collectReasons can add seven at most, four for the machine
// and one for each of the three mode figures; a new kind of reason has to fit in here.
constexpr int MaxReasons = 8;
// Shared by printStabilityWarning and writeMachineJson, and valid until the next collectReasons.
Reason Reasons[MaxReasons];

const char* const PinAdvice = "pin the bench to an idle processor (taskset -c N) and stop the other load";

// An unknown governor is not held against the run. A mixed list such as "performance/powersave"
// differs from the plain name and so counts as slowing.
bool governorSlows(const char* governor) {
    return governor[0] != '\0' && std::strcmp(governor, "performance") != 0;
}

// The next reason of Reasons, n counting them, cleared but for its key and title.
Reason& nextReason(int& n, const char* key, const char* title) {
    Reason& r = Reasons[n++];
    // The table is filled again on each collection, so the old text and above all the old
    // modeCount must go first.
    r = {};
    r.key = key;
    r.title = title;
    return r;
}

// A mode figure's reason: the measurements over the limit with their figures, or nothing. Where
// the run measured more than one technique, each is named with its technique.
template <class High, class Figure>
void modeReason(int& count, const char* key, const char* title, const char* what, const char* advice,
                const ModeMeasurement* results, int resultCount, High high, Figure figure) {
    int over = 0;
    bool techniques = false;
    for (int k = 0; k < resultCount; ++k) {
        over += high(results[k]) ? 1 : 0;
        // Looks at all measurements, not only those over the limit, so the naming depends on what
        // was run and not on what turned out badly.
        techniques = techniques || results[k].technique != results[0].technique;
    }
    if (over == 0) return;
    Reason& r = nextReason(count, key, title);
    r.advice = advice;
    int used = std::snprintf(r.text, sizeof r.text, "%s in mode%s", what, over > 1 ? "s" : "");
    int named = 0;
    // snprintf returns the length it wanted, so after a cut used can reach or pass the size of the
    // text. Stopping there keeps the size left, which is unsigned, from wrapping round.
    for (int k = 0; k < resultCount && used < static_cast<int>(sizeof r.text); ++k) {
        if (!high(results[k])) continue;
        const int mode = results[k].mode;
        // Compares with the last mode entered only, so measurements of one mode must stand next to
        // each other in results. Were they scattered, a mode would be entered again and modes,
        // sized for one entry per mode, could overflow.
        if (r.modeCount == 0 || r.modes[r.modeCount - 1] != mode) r.modes[r.modeCount++] = mode;
        char value[32];
        figure(results[k], value, static_cast<int>(sizeof value));
        // Two measurements over the limit give, for instance, " 2 (31 %), 5 (28 %)" after the
        // opening words.
        used += std::snprintf(r.text + used, sizeof r.text - used, "%s %d%s%s (%s)", named++ > 0 ? "," : "",
                              mode, techniques ? " " : "",
                              techniques ? TechniqueNames[results[k].technique] : "", value);
    }
}

// Every reason of the run, in Reasons; returns their number.
int collectReasons(const MachineState& s, const ModeMeasurement* results, int count) {
    int n = 0;
    const double share = cpuShare(s);
    // An unknown share is negative and must not pass for a low one. With 8.5 s of processor time
    // in 10 s of wall time the share is 0.85, under the limit of 0.90, and the reason is given.
    if (s.judgeCpuShare && share >= 0 && share < limitOf(StabilityLimit::CpuShare)) {
        Reason& r = nextReason(n, "cpu_share", "the bench shared its processor");
        std::snprintf(r.text, sizeof r.text,
                      "the bench ran only %.0f %% of the time it measured (limit %.0f %%): another process "
                      "shared its processor",
                      100 * share, 100 * limitOf(StabilityLimit::CpuShare));
        r.advice = PinAdvice;
    }
    // Busy is judged where the bench runs: the other processes' runnable tasks on the processors
    // it may use, against the threads it draws on, not the machine's load average (other
    // processors may be busy while the bench's are free, and the other way round).
    const int beside =
        s.before.runnableBeside > s.after.runnableBeside ? s.before.runnableBeside : s.after.runnableBeside;
    // The worse of the two snapshots is used, so load seen at one end is enough. With 4 processors
    // allowed, 2 tasks beside and 3 threads, 4 - 2 = 2 is less than 3 and the run is reported;
    // with 2 threads it is not.
    const double needed = limitOf(StabilityLimit::FreePerThread) * s.threads;
    if (s.allowed > 0 && beside >= 0 && s.allowed - beside < needed) {
        Reason& r = nextReason(n, "runnable", "the bench's processors are busy");
        // The needed number is printed as an integer, which is exact as long as the limit per
        // thread is a whole number.
        std::snprintf(r.text, sizeof r.text,
                      "other processes' runnable tasks on the bench's processor%s %s: %d before, %d after, "
                      "leaving fewer than the %d free that its %d thread%s need%s",
                      s.allowed > 1 ? "s" : "", s.allowedList, s.before.runnableBeside,
                      s.after.runnableBeside, static_cast<int>(needed), s.threads, s.threads > 1 ? "s" : "",
                      s.threads > 1 ? "" : "s");
        r.advice =
            s.pinned ? "stop the other load on those processors, or pin the bench to idle ones (taskset -c N)"
                     : PinAdvice;
    }
    const double steal = stealShare(s);
    // Needs no test for unknown, since -1 is never over the limit.
    if (steal > limitOf(StabilityLimit::Steal)) {
        Reason& r = nextReason(n, "steal", "steal time");
        std::snprintf(r.text, sizeof r.text,
                      "the hypervisor took %.1f %% of the bench's processors' time (steal; limit %.1f %%)",
                      100 * steal, 100 * limitOf(StabilityLimit::Steal));
        r.advice =
            "other virtual machines are busy on this host: repeat the run later (bench/compare --repeat)";
    }
    if (governorSlows(s.governor)) {
        Reason& r = nextReason(n, "governor", "the frequency governor");
        std::snprintf(r.text, sizeof r.text,
                      "the frequency governor is %s, not performance: the clock may change "
                      "during the run",
                      s.governor);
        r.advice =
            "set the performance governor (cpupower frequency-set -g performance), or compare only runs "
            "taken alike";
    }
    // One buffer serves the three mode figures in turn, because modeReason copies it into the
    // reason's own text.
    char what[160];
    std::snprintf(what, sizeof what,
                  "the frames spread widely (interquartile range over %.0f %% of the median)",
                  100 * limitOf(StabilityLimit::Spread));
    modeReason(n, "spread", "frames spread", what,
               "take more frames (--frames) or repeat the run (bench/compare --repeat)", results, count,
               modeSpreadHigh, [](const ModeMeasurement& m, char* text, int size) {
                   std::snprintf(text, size, "%.0f %%", 100 * m.spread);
               });
    std::snprintf(what, sizeof what, "the second half of the frames differs from the first by over %.0f %%",
                  100 * limitOf(StabilityLimit::Halves));
    modeReason(
        n, "halves", "halves differ", what,
        "the machine changed during the run: stop the other load and repeat it (bench/compare --repeat)",
        results, count, modeHalvesHigh, [](const ModeMeasurement& m, char* text, int size) {
            // The sign is printed because modeHalvesHigh judges a change in either direction.
            std::snprintf(text, size, "%+.0f %%", 100 * m.halves);
        });
    std::snprintf(what, sizeof what, "the slowest frames (99th percentile) are over %.2g times the median",
                  limitOf(StabilityLimit::SlowFrames));
    modeReason(
        n, "slow_frames", "slow frames", what,
        "something interrupted the bench: pin it (taskset -c N), stop the other load, take more frames",
        results, count, modeSlowFramesHigh, [](const ModeMeasurement& m, char* text, int size) {
            std::snprintf(text, size, "%.2f x", m.slowFrames);
        });
    return n;
}

// Ticks and clock readings are left out: they are of use only as differences, which
// writeMachineJson gives as shares.
void writeSnapshotJson(std::FILE* out, const MachineSnapshot& s) {
    std::fprintf(out, "{\"load1\": ");
    if (s.load1 >= 0)
        std::fprintf(out, "%.2f", s.load1);
    else
        std::fprintf(out, "null");
    std::fprintf(out, ", \"runnable_beside\": ");
    if (s.runnableBeside >= 0)
        std::fprintf(out, "%d}", s.runnableBeside);
    else
        std::fprintf(out, "null}");
}

// Writes a fraction, not a percentage; the negative value for not known becomes null, so that a
// reader cannot take it for a measurement.
void writeShare(std::FILE* out, double share) {
    if (share >= 0)
        std::fprintf(out, "%.4f", share);
    else
        std::fprintf(out, "null");
}

#if defined(__linux__) && defined(__aarch64__)
// Whether /proc/cpuinfo has a line that begins with key.
bool cpuinfoHas(const char* key) {
    std::FILE* f = std::fopen("/proc/cpuinfo", "r");
    if (f == nullptr) return false;
    char line[512];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f) != nullptr)
        found = std::strncmp(line, key, std::strlen(key)) == 0;
    std::fclose(f);
    return found;
}
#endif

// A user-mode emulator (qemu-user) passes the program on to the host's kernel, which describes
// the host: on ARM a /proc/cpuinfo of an x86 processor (no "CPU implementer" line), and
// everywhere an auxiliary vector without the vDSO that Linux maps into every process on x86-64
// and AArch64 (qemu 7 maps none).
void findEmulation(char* out, std::size_t size) {
    out[0] = '\0';
#if defined(__linux__)
    const char* separator = "";
    std::size_t used = 0;
    const auto add = [&](const char* what) {
        // The return value is the length wanted, not the length written. Holding used at size - 1
        // keeps size - used at one or more, so a further call after a cut still has room for its
        // terminator.
        const int n = std::snprintf(out + used, size - used, "%s%s", separator, what);
        if (n > 0) used = std::min(size - 1, used + static_cast<std::size_t>(n));
        separator = "; ";
    };
#if defined(__aarch64__)
    if (!cpuinfoHas("CPU implementer")) add("/proc/cpuinfo describes no ARM processor");
#endif
#if defined(__x86_64__) || defined(__aarch64__)
    // getauxval returns 0 for an entry that the vector does not have.
    if (getauxval(AT_SYSINFO_EHDR) == 0) add("the auxiliary vector has no vDSO");
#endif
#else
    (void)size;
#endif
}

} // namespace

void startMachineState(MachineState& state, int threads) {
    // Leaves online at 0 outside Linux, which the two print functions take as the sign that there
    // is no state to show.
    state = {};
    findEmulation(state.emulation, sizeof state.emulation);
    state.threads = threads;
    state.judgeCpuShare = threads == 1;
#if defined(__linux__)
    state.online = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
    cpu_set_t set;
    CPU_ZERO(&set);
    // If the call fails, allowed stays 0 and collectReasons does not judge the runnable tasks.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int p = 0; p < CPU_SETSIZE && p < MaxProcessors; ++p) Allowed[p] = CPU_ISSET(p, &set);
        state.allowed = CPU_COUNT(&set);
    }
    // From here on everything reads Allowed, so the affinity has to be taken before the list, the
    // governors and the snapshot.
    listProcessors(state.allowedList, sizeof state.allowedList);
    // Set for any restriction to fewer processors than are online, whoever made it, not only for
    // taskset.
    state.pinned = state.allowed > 0 && state.allowed < state.online;
    readGovernors(state.governor, sizeof state.governor);
#endif
    // Stands where there is no Linux snapshot: load and tasks unknown, no ticks, no processor
    // time. The wall time alone is real.
    state.before = MachineSnapshot{-1.0, -1, 0, 0, wallNow(), 0.0};
#if defined(__linux__)
    state.before = snapshot();
#endif
}

void finishMachineState(MachineState& state) {
    state.after = MachineSnapshot{-1.0, -1, 0, 0, wallNow(), 0.0};
#if defined(__linux__)
    // Uses the processor set found at the start, so both snapshots sum ticks over the same
    // processors; a later change of affinity is not noticed.
    state.after = snapshot();
#endif
}

// Can exceed 1 with several threads: four that each run 2 s within 2 s of wall time give 4.0. This
// is why startMachineState lets it be judged for one thread only.
double cpuShare(const MachineState& s) {
    const double wall = s.after.wallSeconds - s.before.wallSeconds;
    if (wall <= 0 || s.after.cpuSeconds <= 0) return -1.0;
    return (s.after.cpuSeconds - s.before.cpuSeconds) / wall;
}

double stealShare(const MachineState& s) {
    // Covers ticks that were not read and a run too short for one to pass, and keeps the unsigned
    // difference from wrapping and the division from having a zero below. With the total going
    // from 1000 to 5000 and steal from 10 to 130, the result is 120 / 4000 = 0.03, over the limit
    // of 0.02.
    if (s.after.totalTicks <= s.before.totalTicks) return -1.0;
    return static_cast<double>(s.after.stealTicks - s.before.stealTicks) /
           static_cast<double>(s.after.totalTicks - s.before.totalTicks);
}

void printMachineBefore(std::FILE* out, const MachineState& s) {
    // Comes before the test of online, so that the note on emulation does not depend on the rest
    // being known.
    if (s.emulation[0])
        std::fprintf(out,
                     "machine: under emulation (%s): the times below are the emulator's, not this "
                     "processor's speed\n",
                     s.emulation);
    if (s.online == 0) {
        std::fprintf(out, "machine: its state is not shown on this system\n");
        return;
    }
    std::fprintf(out,
                 "machine before: load average %.2f on %d processors; processors %s (%s); %d other runnable "
                 "there; governor %s\n",
                 s.before.load1, s.online, s.allowedList, s.pinned ? "pinned" : "not pinned",
                 s.before.runnableBeside, s.governor[0] ? s.governor : "not shown");
}

void printMachineAfter(std::FILE* out, const MachineState& s) {
    if (s.online == 0) return;
    std::fprintf(out, "\nmachine after: load average %.2f; %d other runnable on processors %s; steal ",
                 s.after.load1, s.after.runnableBeside, s.allowedList);
    const double steal = stealShare(s);
    if (steal >= 0)
        std::fprintf(out, "%.1f %%", 100 * steal);
    else
        std::fprintf(out, "not shown");
    const double share = cpuShare(s);
    std::fprintf(out, "; the bench ran %.0f %% of the time it measured%s\n", 100 * share,
                 s.judgeCpuShare ? "" : " (on several threads: not judged)");
}

// The comparison is strict: a spread of exactly the limit still passes, while a mode with exactly
// the minimum number of frames is already judged.
bool modeSpreadHigh(const ModeMeasurement& m) {
    return m.frames >= limitOf(StabilityLimit::JudgedFrames) && m.spread > limitOf(StabilityLimit::Spread);
}
bool modeHalvesHigh(const ModeMeasurement& m) {
    return m.frames >= limitOf(StabilityLimit::JudgedFrames) && halvesJudged(m) &&
           (m.halves > limitOf(StabilityLimit::Halves) || m.halves < -limitOf(StabilityLimit::Halves));
}
bool modeSlowFramesHigh(const ModeMeasurement& m) {
    return m.frames >= limitOf(StabilityLimit::JudgedFrames) &&
           m.slowFrames > limitOf(StabilityLimit::SlowFrames);
}

int printStabilityWarning(std::FILE* out, const MachineState& state, const ModeMeasurement* results,
                          int count) {
    // The same call with the same arguments is made for the JSON, so the two reports agree.
    const int n = collectReasons(state, results, count);
    if (n == 0) return 0;
    std::fprintf(out, "\nWARNING: the bench result may be unstable\n");
    for (int k = 0; k < n; ++k) std::fprintf(out, "* %s\n  -> %s\n", Reasons[k].text, Reasons[k].advice);
    std::fprintf(out, "The limits are explained in docs/bench.md; --quiet hides this warning.\n");
    return n;
}

void writeMachineJson(std::FILE* out, const MachineState& s, const ModeMeasurement* results, int count) {
    // Begins with a comma and so must follow another member of an object the caller has opened and
    // will close. The processor list goes out unescaped because it holds only digits, commas and
    // dashes; the strings that jsonString returns last until the call ends.
    std::fprintf(
        out,
        ",\n \"machine\": {\"processors_online\": %d, \"processors_allowed\": %d, "
        "\"processor_list\": \"%s\", \"pinned\": %s, \"reciprocal_estimate\": \"%s\", \"emulated\": %s, "
        "\"emulation\": %s, \"governor\": ",
        s.online, s.allowed, s.allowedList, s.pinned ? "true" : "false", reciprocalFingerprintText().text,
        s.emulation[0] ? "true" : "false", s.emulation[0] ? jsonString(s.emulation).c_str() : "null");
    if (s.governor[0])
        std::fprintf(out, "%s", jsonString(s.governor).c_str());
    else
        std::fprintf(out, "null");
    std::fprintf(out, ", \"before\": ");
    writeSnapshotJson(out, s.before);
    std::fprintf(out, ", \"after\": ");
    writeSnapshotJson(out, s.after);
    std::fprintf(out, ", \"steal_share\": ");
    writeShare(out, stealShare(s));
    std::fprintf(out, ", \"cpu_share\": ");
    writeShare(out, cpuShare(s));
    std::fprintf(out, ", \"cpu_share_judged\": %s},\n \"stability\": {\"limits\": {",
                 s.judgeCpuShare ? "true" : "false");
    // Written from the table itself, including the limits that are not judged here, such as
    // rounds_max.
    for (int k = 0; k < StabilityLimitCount; ++k)
        std::fprintf(out, "%s\"%s\": %.6g", k ? ", " : "", StabilityLimits[k].key, StabilityLimits[k].value);
    const int n = collectReasons(s, results, count);
    std::fprintf(out, "}, \"unstable\": %s, \"reasons\": [", n ? "true" : "false");
    for (int k = 0; k < n; ++k) {
        const Reason& r = Reasons[k];
        std::fprintf(out,
                     "%s\n  {\"key\": \"%s\", \"title\": \"%s\", \"text\": %s, \"advice\": %s, \"modes\": [",
                     k ? "," : "", r.key, r.title, jsonString(r.text).c_str(), jsonString(r.advice).c_str());
        // A reason that concerns the whole run has no modes and gives an empty array.
        for (int m = 0; m < r.modeCount; ++m) std::fprintf(out, "%s%d", m ? ", " : "", r.modes[m]);
        std::fprintf(out, "]}");
    }
    std::fprintf(out, "]}");
}
