/*
 * Turns finished measurements into fixed-width text tables and one JSON object per mode, and finds
 * a name for the processor. The printers only read the ModeMeasurement they are given and keep
 * nothing between calls, so the caller decides which tables appear and in what order; the timing
 * header, rows and legend are separate calls that it must put in sequence. Table headings and rows
 * start through a shared pair of helpers, which keeps the left-hand columns aligned. Workload
 * counters are totals over the frames, averaged by perFrame, and throughput() joins those averages
 * with the median frame time for both the table and the JSON.
 */
#include "shell/bench_report.h"

#if !defined(__aarch64__)
#include <cpuid.h>
#endif

#include <cstring>

#include "variants/variant.h"

namespace {

// Indexed by span width class, in the order of Workload::spanWidths. The names serve both as
// column headings and as JSON keys, so changing one changes the JSON as well.
constexpr const char* WidthClassNames[SpanWidthClasses] = {"1", "2", "3", "4-7", "8-15", "16-63", "64+"};

// Every table's rows begin with the mode, its name and the technique it was drawn by.
constexpr int techniqueColumnWidth() {
    // Starting from the heading's own length keeps the column wide enough for it even when all
    // technique names are shorter.
    int widest = 9; // "technique"
    for (const char* name : TechniqueNames) {
        // The length is counted by hand because std::strlen is not constexpr, and the width is
        // wanted at compile time.
        int n = 0;
        while (name[n] != '\0') ++n;
        widest = n > widest ? n : widest;
    }
    return widest;
}
constexpr int TechniqueColumn = techniqueColumnWidth();
// Mode and technique index the name tables unchecked, so both must be in range. The widths here
// must stay equal to those in printHeadingStart: "%4d" and two spaces take the six characters of
// "mode  ".
void printRowStart(std::FILE* out, const ModeMeasurement& m) {
    std::fprintf(out, "%4d  %-20s %-*s", m.mode, ModeNames[m.mode], TechniqueColumn,
                 TechniqueNames[m.technique]);
}
void printHeadingStart(std::FILE* out) {
    std::fprintf(out, "mode  %-20s %-*s", "name", TechniqueColumn, "technique");
}

// A workload figure per frame.
double perFrame(const ModeMeasurement& m, uint64_t total) {
    // A total of 1000 over 8 frames gives 125. The frame count must not be zero.
    return static_cast<double>(total) / m.frames;
}

// throughput() fills this by position, so the order of the fields must match its return statement.
struct Throughput {
    double facesPerSecond, spansPerSecond, pixelsPerSecond; // at the median frame time
    double nsPerFace, nsPerSpan, nsPerPixel;
};
// The median is in milliseconds: dividing by 1000 gives seconds, multiplying by 1e6 gives
// nanoseconds. With a median of 2 ms and 500 faces per frame, that is 250000 faces per second and
// 4000 ns per face.
Throughput throughput(const ModeMeasurement& m) {
    const double seconds = m.median / 1000.0;
    const double faces = perFrame(m, m.workload.faces);
    // Lines are added to the spans so that a mode that draws lines still has a figure in the span
    // columns.
    const double spans = perFrame(m, m.workload.spans + m.workload.lines);
    const double pixels = perFrame(m, m.workload.pixelsTested);
    // A zero median, or in ns a zero count, yields 0 instead of a division by zero, so a mode
    // without any such items prints 0.
    const auto rate = [seconds](double n) { return seconds > 0 ? n / seconds : 0.0; };
    const auto ns = [&m](double n) { return n > 0 ? m.median * 1e6 / n : 0.0; };
    return {rate(faces), rate(spans), rate(pixels), ns(faces), ns(spans), ns(pixels)};
}

} // namespace

void printTimingHeader(std::FILE* out) {
    printHeadingStart(out);
    std::fprintf(out, " %8s %8s %8s %8s %8s %9s %11s %13s %7s %7s %6s\n", "min", "q1", "median", "q3", "max",
                 "fps", "covered px", "ns/covered px", "iqr %", "halves", "slow");
}

void printTimingRow(std::FILE* out, const ModeMeasurement& m) {
    // A median of 2 ms over 400000 covered pixels is 5 ns per pixel; with nothing covered the
    // figure is 0.
    const double nsPerPixel = m.coveredPixels > 0 ? m.median * 1e6 / m.coveredPixels : 0.0;
    // The dash is padded to seven characters, the width of the "halves" heading and of the
    // formatted percentage: 0.034 becomes "  +3.4%". The row then prints either one with a plain
    // %s.
    char halves[16] = "      -";
    if (halvesJudged(m)) std::snprintf(halves, sizeof halves, "%+6.1f%%", 100 * m.halves);
    printRowStart(out, m);
    // spread is a fraction and is shown as a percentage, while slowFrames is already a ratio and
    // only gets an "x" after it. The fps figure relies on a median above zero.
    std::fprintf(out, " %8.3f %8.3f %8.3f %8.3f %8.3f %9.1f %11.0f %13.2f %7.1f %s %5.2fx\n", m.min, m.q1,
                 m.median, m.q3, m.max, 1000.0 / m.median, m.coveredPixels, nsPerPixel, 100 * m.spread,
                 halves, m.slowFrames);
}

void printTimingLegend(std::FILE* out) {
    std::fprintf(
        out, "  ns/covered px: the median frame over the covered pixels; iqr %%: interquartile range over "
             "the median;\n  halves: second half of the frames' median against the first's, over whole "
             "turns only (-: part of a turn); slow: 99th percentile over the median\n");
}

void printStages(std::FILE* out, const ModeMeasurement* results, int count) {
    std::fprintf(out,
                 "\nstages, median ms per frame: each stage is its prefix's median less the one before it;\n"
                 "a prefix is the same frames drawn through that stage only\n");
    printHeadingStart(out);
    for (const char* name : StageNames) std::fprintf(out, " %8s", name);
    std::fprintf(out, "  | prefix:");
    for (const char* name : PrefixNames) std::fprintf(out, " %8s", name);
    std::fprintf(out, "\n");
    for (int r = 0; r < count; ++r) {
        const ModeMeasurement& m = results[r];
        printRowStart(out, m);
        // Stage times come ready in the measurement; the subtraction that the title describes is
        // not done here.
        for (double ms : m.stageMs) std::fprintf(out, " %8.3f", ms);
        // As long as "  | prefix:" in the heading, so that the prefix columns line up.
        std::fprintf(out, "  |        ");
        for (double ms : m.prefixMedian) std::fprintf(out, " %8.3f", ms);
        std::fprintf(out, "\n");
    }
}

void printWorkload(std::FILE* out, const ModeMeasurement* results, int count) {
    std::fprintf(
        out,
        "\nworkload per frame (untimed counting pass over the same frames); span widths in %% of spans\n");
    printHeadingStart(out);
    std::fprintf(out, " %6s %6s %6s %6s %7s %7s", "faces", "off", "mode", "clip", "rows", "spans");
    for (const char* name : WidthClassNames) std::fprintf(out, " %5s", name);
    std::fprintf(out, " %8s %8s %8s %8s %6s %6s %8s\n", "tested", "written", "grouped", "single", "over",
                 "lines", "line px");
    for (int r = 0; r < count; ++r) {
        const ModeMeasurement& m = results[r];
        const Workload& w = m.workload;
        printRowStart(out, m);
        std::fprintf(out, " %6.0f %6.0f %6.0f %6.0f %7.0f %7.0f", perFrame(m, w.faces),
                     perFrame(m, w.rejectedOffScreen), perFrame(m, w.rejectedByMode), perFrame(m, w.clipped),
                     perFrame(m, w.rows), perFrame(m, w.spans));
        // Shares of this mode's spans, not counts: 30 of 120 spans print as 25.0. A mode without
        // spans gets 0 in each class.
        for (uint64_t n : w.spanWidths)
            std::fprintf(out, " %5.1f", w.spans > 0 ? 100.0 * static_cast<double>(n) / w.spans : 0.0);
        // Kept in a variable because it is printed and also divided by the covered pixels for the
        // "over" column: 300000 tested over 200000 covered gives 1.50.
        const double tested = perFrame(m, w.pixelsTested);
        std::fprintf(out, " %8.0f %8.0f %8.0f %8.0f %6.2f %6.0f %8.0f\n", tested,
                     perFrame(m, w.pixelsWritten), perFrame(m, w.pixelsGrouped), perFrame(m, w.pixelsSingle),
                     m.coveredPixels > 0 ? tested / m.coveredPixels : 0.0, perFrame(m, w.lines),
                     perFrame(m, w.linePixels));
    }
    std::fprintf(out,
                 "  off: faces rejected as off screen; mode: by the mode's own tests; clip: accepted but no "
                 "pixel tested;\n  over: pixels tested per covered pixel\n");
}

void printBlocksWorkload(std::FILE* out, const ModeMeasurement* results, int count) {
    bool any = false;
    // Looks through the results before anything is printed, so that a run without row groups
    // leaves no title or empty table behind.
    for (int r = 0; r < count; ++r) any = any || results[r].workload.rowGroups > 0;
    if (!any) return;
    std::fprintf(out,
                 "\nblocks workload per frame: rows set up %d at a time, one to a lane; blocks of %d x %d "
                 "pixels depth-tested at once\n",
                 BlockLanes, BlockRows, BlockColumns);
    printHeadingStart(out);
    std::fprintf(out, " %10s %9s %10s %10s %11s %7s\n", "row groups", "rows/grp", "blocks", "used/block",
                 "empty/block", "used %");
    for (int r = 0; r < count; ++r) {
        const ModeMeasurement& m = results[r];
        const Workload& w = m.workload;
        // Leaves out modes that set up no row groups, which also keeps the rows/grp division below
        // from dividing by zero.
        if (w.rowGroups == 0) continue;
        const double blocks = static_cast<double>(w.blocks);
        // Divides totals by totals; the frame count would cancel out, so perFrame is not needed
        // for these ratios.
        const auto perBlock = [blocks](uint64_t lanes) { return blocks > 0 ? lanes / blocks : 0.0; };
        printRowStart(out, m);
        // The last column relates the average used lanes to BlockLanes: a block with half its
        // lanes in use on average prints 50.0.
        std::fprintf(out, " %10.0f %9.2f %10.0f %10.2f %11.2f %7.1f\n", perFrame(m, w.rowGroups),
                     static_cast<double>(w.rows) / static_cast<double>(w.rowGroups), perFrame(m, w.blocks),
                     perBlock(w.blockLanesUsed), perBlock(w.blockLanesEmpty),
                     blocks > 0 ? 100.0 * perBlock(w.blockLanesUsed) / BlockLanes : 0.0);
    }
    std::fprintf(out, "  used: lanes within a row's pixels (depth-tested); empty: lanes outside them\n");
}

void printThroughput(std::FILE* out, const ModeMeasurement* results, int count) {
    std::fprintf(out,
                 "\nthroughput at the median frame time (spans: lines in mode 8; ns/tested: per depth-tested "
                 "pixel)\n");
    printHeadingStart(out);
    std::fprintf(out, " %10s %10s %10s %9s %9s %9s\n", "Mfaces/s", "Mspans/s", "Mtested/s", "ns/face",
                 "ns/span", "ns/tested");
    for (int r = 0; r < count; ++r) {
        const ModeMeasurement& m = results[r];
        const Throughput t = throughput(m);
        printRowStart(out, m);
        // Rates are scaled to millions to match the "M" in the headings; the nanosecond figures
        // are printed unscaled.
        std::fprintf(out, " %10.2f %10.2f %10.1f %9.2f %9.2f %9.3f\n", t.facesPerSecond / 1e6,
                     t.spansPerSecond / 1e6, t.pixelsPerSecond / 1e6, t.nsPerFace, t.nsPerSpan, t.nsPerPixel);
    }
}

// A table of the sweep: its title, then a column for each thread count.
void printSweepHeading(std::FILE* out, const char* title, const ModeMeasurement& first) {
    std::fprintf(out, "\n%s\n", title);
    printHeadingStart(out);
    // The width of 17 is that of a cell in both sweep tables: "%6.3f %4.1fx %3.0f%%" and "%8.0f
    // (%6.0f)" each come to 17 characters. Change the three together.
    for (int t = 0; t < first.sweepCount; ++t) std::fprintf(out, " %17d", first.sweepThreads[t]);
    std::fprintf(out, "\n");
}

void printThreadsSweep(std::FILE* out, const ModeMeasurement* results, int count) {
    // The first result decides whether the sweep is printed and supplies the thread counts for the
    // headings, so columns are right only if the other modes swept the same counts in the same
    // order.
    if (count == 0 || results[0].sweepCount == 0) return;
    printSweepHeading(out,
                      "threads sweep: median ms of the whole frame drawn in bands (speed-up over one thread, "
                      "parallel efficiency)",
                      results[0]);
    for (int r = 0; r < count; ++r) {
        const ModeMeasurement& m = results[r];
        if (m.sweepCount == 0) continue;
        printRowStart(out, m);
        for (int t = 0; t < m.sweepCount; ++t) {
            // Entry 0 is the baseline, so the sweep must begin with one thread for the title to
            // hold. With 8 ms on one thread and 2.5 ms on four, the speed-up is 3.2x and the
            // efficiency 80%.
            const double speedup = m.sweepMedian[0] / m.sweepMedian[t];
            std::fprintf(out, " %6.3f %4.1fx %3.0f%%", m.sweepMedian[t], speedup,
                         100.0 * speedup / m.sweepThreads[t]);
        }
        std::fprintf(out, "\n");
    }
    // What the bands repeat: a face whose rows reach into several bands is set up in each.
    printSweepHeading(out,
                      "threads sweep, faces per frame: set up in the bands (of them set up in more than "
                      "one band); one thread sets up each face once",
                      results[0]);
    for (int r = 0; r < count; ++r) {
        const ModeMeasurement& m = results[r];
        if (m.sweepCount == 0) continue;
        printRowStart(out, m);
        for (int t = 0; t < m.sweepCount; ++t) {
            const BandedFaces& f = m.sweepFaces[t];
            // The dash marks the case the title explains, and is padded to the full cell so that
            // later columns stay in place.
            if (m.sweepThreads[t] == 1)
                std::fprintf(out, " %17s", "-");
            else
                std::fprintf(out, " %8.0f (%6.0f)", f.setups, f.straddling);
        }
        std::fprintf(out, "\n");
    }
}

// Writes the object in pieces, with no newline or comma after it; separating the objects of an
// array is left to the caller. Names go out unescaped, so they must hold no quote, backslash or
// control character, and the numbers need a locale whose decimal point is '.'.
void writeModeJson(std::FILE* out, const ModeMeasurement& m) {
    const double nsPerPixel = m.coveredPixels > 0 ? m.median * 1e6 / m.coveredPixels : 0.0;
    std::fprintf(
        out,
        "{\"mode\": %d, \"name\": \"%s\", \"technique\": \"%s\", \"frames\": %d, \"ms\": {\"min\": %.6f, "
        "\"q1\": %.6f, \"median\": %.6f, \"q3\": %.6f, \"max\": %.6f}, \"fps\": %.3f, "
        "\"covered_pixels\": %.1f, \"ns_per_covered_pixel\": %.4f,\n   \"stability\": {\"spread\": %.4f, "
        "\"halves\": ",
        m.mode, ModeNames[m.mode], TechniqueNames[m.technique], m.frames, m.min, m.q1, m.median, m.q3, m.max,
        1000.0 / m.median, m.coveredPixels, nsPerPixel, m.spread);
    // The key is present in either case; null tells a reader that the halves were not judged,
    // which 0 could not.
    if (halvesJudged(m))
        std::fprintf(out, "%.4f", m.halves);
    else
        std::fprintf(out, "null");
    std::fprintf(out, ", \"slow_frames\": %.4f},\n   \"prefix_ms\": {", m.slowFrames);
    // The separator goes before each entry but the first, since JSON allows no trailing comma.
    for (int p = 0; p < PrefixCount; ++p)
        std::fprintf(out, "%s\"%s\": %.6f", p ? ", " : "", PrefixNames[p], m.prefixMedian[p]);
    std::fprintf(out, "},\n   \"stages_ms\": {");
    for (int p = 0; p < PrefixCount; ++p)
        std::fprintf(out, "%s\"%s\": %.6f", p ? ", " : "", StageNames[p], m.stageMs[p]);
    const Workload& w = m.workload;
    const double tested = perFrame(m, w.pixelsTested);
    // faces_drawn is what remains after the three ways a face drops out: of 1000 faces with 300
    // off screen, 450 rejected by mode and 50 clipped, 200 are drawn. The subtraction is done on
    // unsigned totals, so no face may be counted in two of these groups.
    std::fprintf(
        out,
        "},\n   \"workload\": {\"faces\": %.3f, \"rejected_off_screen\": %.3f, \"rejected_by_mode\": %.3f, "
        "\"clipped\": %.3f, \"faces_drawn\": %.3f, \"rows\": %.3f, \"spans\": %.3f, \"span_widths\": {",
        perFrame(m, w.faces), perFrame(m, w.rejectedOffScreen), perFrame(m, w.rejectedByMode),
        perFrame(m, w.clipped), perFrame(m, w.faces - w.rejectedOffScreen - w.rejectedByMode - w.clipped),
        perFrame(m, w.rows), perFrame(m, w.spans));
    // Average counts per frame here, whereas the workload table shows percentages of the spans.
    for (int c = 0; c < SpanWidthClasses; ++c)
        std::fprintf(out, "%s\"%s\": %.3f", c ? ", " : "", WidthClassNames[c], perFrame(m, w.spanWidths[c]));
    std::fprintf(
        out,
        "}, \"pixels_tested\": %.3f, \"pixels_written\": %.3f, \"pixels_grouped\": %.3f, "
        "\"pixels_single\": %.3f, \"group_width\": %d, \"overdraw\": %.4f, \"lines\": %.3f, "
        "\"line_pixels\": %.3f,\n    \"row_groups\": %.3f, \"blocks\": %.3f, \"block_lanes_used\": %.3f, "
        "\"block_lanes_empty\": %.3f},\n",
        tested, perFrame(m, w.pixelsWritten), perFrame(m, w.pixelsGrouped), perFrame(m, w.pixelsSingle),
        groupWidth(m.mode), m.coveredPixels > 0 ? tested / m.coveredPixels : 0.0, perFrame(m, w.lines),
        perFrame(m, w.linePixels), perFrame(m, w.rowGroups), perFrame(m, w.blocks),
        perFrame(m, w.blockLanesUsed), perFrame(m, w.blockLanesEmpty));
    const Throughput t = throughput(m);
    std::fprintf(
        out,
        "   \"throughput\": {\"faces_per_s\": %.1f, \"spans_per_s\": %.1f, \"tested_pixels_per_s\": %.1f, "
        "\"ns_per_face\": %.4f, \"ns_per_span\": %.4f, \"ns_per_tested_pixel\": %.5f},\n   \"samples_ms\": [",
        t.facesPerSecond, t.spansPerSecond, t.pixelsPerSecond, t.nsPerFace, t.nsPerSpan, t.nsPerPixel);
    // Needs a stored sample for each of the m.frames frames.
    for (int k = 0; k < m.frames; ++k) std::fprintf(out, "%s%.6f", k ? ", " : "", m.samples[k]);
    std::fprintf(out, "],\n   \"threads\": %d, \"bands\": %.3f, \"threads_sweep\": [", m.threads, m.bands);
    // Without a sweep the loop does not run and the array stays empty. Inside it t is an index
    // that hides the Throughput of the same name above.
    for (int t = 0; t < m.sweepCount; ++t) {
        const double speedup = m.sweepMedian[0] / m.sweepMedian[t];
        const BandedFaces& f = m.sweepFaces[t];
        // Efficiency is a fraction here, 0.8 where the table prints 80%. The band figures are
        // written for one thread too, where the table has a dash.
        std::fprintf(
            out,
            "%s{\"threads\": %d, \"median_ms\": %.6f, \"speedup\": %.4f, \"efficiency\": %.4f, "
            "\"band_faces\": %.3f, \"band_setups\": %.3f, \"band_straddling\": %.3f, \"bands\": %.3f}",
            t ? ", " : "", m.sweepThreads[t], m.sweepMedian[t], speedup, speedup / m.sweepThreads[t], f.faces,
            f.setups, f.straddling, f.bands);
    }
    std::fprintf(out, "]}");
}

#if defined(__aarch64__)
// An ARM processor names itself by its maker and part (the implementer and part numbers of
// /proc/cpuinfo, from its MIDR register); under a user-mode emulator that file describes the
// host, whose model name is named instead.
std::string processorName() {
    std::FILE* f = std::fopen("/proc/cpuinfo", "r");
    if (f == nullptr) return "unknown processor";
    std::string implementer, part, host;
    char line[512];
    // Takes the text after the first colon of the current line and trims it: "CPU part\t: 0x123\n"
    // gives "0x123". A line without a colon, or with only blanks after it, gives an empty string.
    // It reads line by reference, so it must be called before the next fgets.
    const auto value = [&] {
        std::string v = std::strchr(line, ':') ? std::strchr(line, ':') + 1 : "";
        v.erase(0, v.find_first_not_of(" \t"));
        v.erase(v.find_last_not_of(" \t\n") + 1);
        return v;
    };
    while (std::fgets(line, sizeof line, f) != nullptr) {
        // The file repeats these lines for each core; the empty() tests keep the first value
        // found, so on a chip with mixed cores the name is that of the first one listed.
        if (implementer.empty() && std::strncmp(line, "CPU implementer", 15) == 0) implementer = value();
        if (part.empty() && std::strncmp(line, "CPU part", 8) == 0) part = value();
        if (host.empty() && std::strncmp(line, "model name", 10) == 0) host = value();
    }
    std::fclose(f);
    // The implementer is tested first, so a model name counts as the host's only when no
    // implementer line was found.
    if (!implementer.empty()) return "ARM processor, implementer " + implementer + ", part " + part;
    if (!host.empty()) return "emulated AArch64 on " + host;
    return "unknown processor";
}
#else
// The processor's brand string from cpuid, trimmed.
std::string processorName() {
    unsigned regs[12] = {};
    // Asks for the highest extended leaf. The brand string fills leaves 0x80000002 to 0x80000004,
    // so a lower maximum means there is none to read.
    unsigned top = __get_cpuid_max(0x80000000u, nullptr);
    if (top < 0x80000004u) return "unknown processor";
    // Each leaf returns 16 bytes of text in eax, ebx, ecx and edx, in that order; three leaves
    // fill the 12 registers, 48 bytes in all.
    for (unsigned leaf = 0; leaf < 3; ++leaf)
        __get_cpuid(0x80000002u + leaf, &regs[leaf * 4], &regs[leaf * 4 + 1], &regs[leaf * 4 + 2],
                    &regs[leaf * 4 + 3]);
    // One byte more than the text and zeroed, so the string is terminated even if all 48 bytes are
    // used.
    char brand[49] = {};
    std::memcpy(brand, regs, 48);
    std::string name = brand;
    // For a name of spaces only, find_first_not_of returns npos and everything is erased; the next
    // line then erases from npos + 1, which is 0, and the empty result becomes "unknown
    // processor".
    name.erase(0, name.find_first_not_of(' '));
    name.erase(name.find_last_not_of(' ') + 1);
    return name.empty() ? "unknown processor" : name;
}
#endif
