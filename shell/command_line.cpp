#include "shell/command_line.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "shell/output_file.h"
#include "shell/usage.h"
#include "variants/variant.h"

namespace {

// One option that takes a value. CLI11 collects every occurrence, so that a repeated option
// is reported as such instead of silently taking the last value.
struct ValueOption {
    // Both texts are borrowed. The strings behind them have to outlive the option, which is why
    // parseCommandLine keeps its range texts in locals declared before the options.
    const char* name;
    const char* allowed; // what the error messages say is allowed
    // Filled by CLI11 with one entry for each occurrence: empty means not given, and more than one
    // is refused before the first entry is used.
    std::vector<std::string> given = {};
    CLI::Option* option = nullptr;
};

// Used as the printf format in numberAllowed, so its two %lld have to stay matched to the long
// long arguments there.
constexpr char NumberRange[] = "a number from %lld to %lld in plain decimal digits";

// Returns the status as well as printing, so that a caller can write "return usageError(...)" and
// end with 2.
int usageError(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program, message.c_str(),
                 program);
    return 2;
}

std::string numberAllowed(long long lo, long long hi) {
    // The fixed words take 42 characters and a long long at most 20, so the longest text is 82
    // characters and fits with its terminator.
    char text[96];
    std::snprintf(text, sizeof text, NumberRange, lo, hi);
    return text;
}

// A value as a message shows it: in quotes, or, where it holds a control character, quoted as
// the shell reads it back (shownName), so that no escape sequence reaches the terminal.
std::string quotedValue(const std::string& value) {
    const std::string shown = shownName(value);
    return shown == value ? "'" + value + "'" : shown;
}

std::string invalidValue(const char* name, const std::string& value, const std::string& allowed) {
    return std::string(name) + ": invalid value " + quotedValue(value) + "; allowed: " + allowed;
}

// False for a list that is not one; repeated the first mode given twice (-1 for none), which
// the caller refuses, since a mode is measured once whatever the list says.
bool parseModes(const std::string& text, std::array<bool, RenderModeCount>& wanted, long long& repeated) {
    repeated = -1;
    if (text == "all") {
        for (bool& w : wanted) w = true;
        return true;
    }
    for (bool& w : wanted) w = false;
    std::size_t begin = 0;
    for (;;) {
        const std::size_t end = text.find(',', begin);
        const std::string item =
            text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        long long mode = 0;
        if (!parseNumber(item.c_str(), 0, RenderModeCount - 1, mode)) return false;
        if (wanted[mode] && repeated < 0) repeated = mode;
        wanted[mode] = true;
        if (end == std::string::npos) return true;
        begin = end + 1;
    }
}

// The techniques as the messages list them: "scanline or blocks", then ", or all" where the bench
// takes them all.
std::string techniqueList(bool orAll) {
    std::string list;
    for (int k = 0; k < TechniqueCount; ++k) {
        if (k > 0) list += k + 1 < TechniqueCount || orAll ? ", " : " or ";
        list += TechniqueNames[k];
    }
    return orAll ? list + " or all" : list;
}
// A technique's number from its name; -1 for none.
int findTechnique(const std::string& text) {
    for (int k = 0; k < TechniqueCount; ++k)
        if (text == TechniqueNames[k]) return k;
    return -1;
}

// The options that take no value.
constexpr const char* FlagNames[] = {"--headless", "--bench", "--trail", "--threads-sweep", "--quiet"};

ValueOption* findValueOption(const std::string& name, ValueOption* const* options, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (name == options[i]->name) return options[i];
    return nullptr;
}

bool isFlag(const std::string& name) {
    for (const char* flag : FlagNames)
        if (name == flag) return true;
    return false;
}

// A word that is one of the program's options, alone or as --OPTION=VALUE, or "--".
bool isOptionWord(const std::string& word, ValueOption* const* options, std::size_t count) {
    // These words are in neither FlagNames nor the value options, so they are listed by hand.
    if (word == "--" || word == "-h" || word == "--help" || word == "--version") return true;
    // Without a '=' find returns npos and substr keeps the whole word, so both spellings take the
    // same path.
    const std::string name = word.substr(0, word.find('='));
    return name.rfind("--", 0) == 0 && (isFlag(name) || findValueOption(name, options, count) != nullptr);
}

// The words the parser is given: each value option and its value as two words, whatever the
// value holds, so that "--frame-out=" is an empty value and never takes the next word. A value
// given as a word of its own is never one of the program's options ("--frame-out --trail" lacks
// a value), and a path given so never begins with '-' (that one is written --frame-out=-x; "-"
// alone is standard output). After "--" every word is a MODEL. Returns -1, or the status of the
// usage error printed.
int valueWords(const char* program, int argc, char** argv, ValueOption* const* options, std::size_t count,
               const char* pathAllowed, std::vector<std::string>& words) {
    // The first word is the program's name, which the parser skips as it would argv[0]. The
    // fallback covers an empty argument vector.
    words.assign(1, argc > 0 && argv[0] != nullptr ? argv[0] : "facetlab");
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--") {
            // The "--" itself is copied too, because the parser needs it, and parseCommandLine
            // later looks for it among the remaining words.
            for (; i < argc; ++i) words.push_back(argv[i]);
            break;
        }
        // Split at the first '=', so a value may hold more of them: "--json=a=b" gives the value
        // "a=b".
        const std::size_t equals = word.find('=');
        if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
            const std::string name = word.substr(0, equals);
            if (isFlag(name)) return usageError(program, name + " takes no value");
            // An unknown name falls through and is passed on whole, to be reported as an unknown
            // option after parsing.
            if (ValueOption* v = findValueOption(name, options, count)) {
                const std::string value = word.substr(equals + 1);
                if (value.empty()) return usageError(program, invalidValue(v->name, value, v->allowed));
                words.push_back(name);
                words.push_back(value);
                continue;
            }
        }
        ValueOption* v = findValueOption(word, options, count);
        if (v == nullptr) {
            words.push_back(word);
            continue;
        }
        // The allowed text doubles as the mark of a path option, so every path option has to be
        // declared with the same Path text.
        const bool path = std::strcmp(v->allowed, pathAllowed) == 0;
        // An absent value and an empty one both read as "" here; the test of i + 1 against argc
        // below tells them apart.
        const std::string value = i + 1 < argc ? argv[i + 1] : "";
        // The dash rule holds for paths only. "--step -5" passes here so that the range check can
        // name the bad number, while "--png -x" is refused with a hint at the '=' form.
        if (i + 1 == argc || isOptionWord(value, options, count) ||
            (path && value.size() > 1 && value[0] == '-'))
            return usageError(
                program,
                word + " needs a value; allowed: " + v->allowed +
                    (path ? std::string("; one that begins with '-' as ") + word + "=PATH" : std::string()));
        words.push_back(word);
        words.push_back(value);
        // Steps over the value, which would otherwise be read again as a word of its own.
        ++i;
    }
    return -1;
}

} // namespace

int parseCommandLine(int argc, char** argv, CommandLine& line) {
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "facetlab";
    switch (findInfoRequest(argc, argv)) {
    case InfoRequest::Help:
        printHelp(stdout, program);
        return 0;
    case InfoRequest::Version:
        printVersion(stdout, ThisProgram.name, ThisProgram.instructionSets);
        return 0;
    case InfoRequest::CheckProcessor: // the processor check has passed, or the program had ended
        return 0;
    case InfoRequest::None:
        break;
    }
    // --list-modes takes --json and nothing else, each once.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) break;
        if (std::strcmp(argv[i], "--list-modes") != 0) continue;
        int json = 0;
        for (int k = 1; k < argc; ++k) {
            if (k == i) continue;
            if (std::strcmp(argv[k], "--json") == 0 && ++json == 1) continue;
            if (std::strcmp(argv[k], "--json") == 0 || std::strcmp(argv[k], "--list-modes") == 0)
                return usageError(program, std::string(argv[k]) + " given twice");
            return usageError(program, "--list-modes takes no argument but --json: " + shownName(argv[k]));
        }
        line.use = ProgramUse::ListModes;
        line.listModesJson = json != 0;
        return -1;
    }

    const std::string modeRange = numberAllowed(0, RenderModeCount - 1);
    const std::string stepRange = numberAllowed(0, 255);
    const std::string zoomRange = numberAllowed(0, MaxZoomPresses);
    const std::string seedRange = numberAllowed(0, MaxLightSeed);
    const std::string headlessFramesRange = numberAllowed(0, MaxHeadlessFrames);
    const std::string benchFramesRange = numberAllowed(1, MaxBenchFrames);
    const std::string threadsRange = numberAllowed(1, MaxThreads);
    const std::string framesRange = headlessFramesRange + " (--headless), " + benchFramesRange + " (--bench)";
    constexpr char Path[] = "a non-empty path";
    const std::string modeList =
        "all, or render modes 0 to " + std::to_string(RenderModeCount - 1) + " separated by commas";
    const char* const ModeList = modeList.c_str();
    const std::string techniques = techniqueList(false) + " (--bench: also all)";
    const std::string benchTechniques = techniqueList(true);

    ValueOption mode{"--mode", modeRange.c_str()}, step{"--step", stepRange.c_str()},
        frames{"--frames", framesRange.c_str()}, zoomIn{"--zoom-in", zoomRange.c_str()},
        zoomOut{"--zoom-out", zoomRange.c_str()}, lights{"--lights", seedRange.c_str()},
        frameOut{"--frame-out", Path}, depthOut{"--depth-out", Path}, png{"--png", Path},
        dumpTables{"--dump-tables", Path}, dumpMesh{"--dump-mesh", Path}, modes{"--modes", ModeList},
        json{"--json", Path}, threads{"--threads", threadsRange.c_str()},
        technique{"--technique", techniques.c_str()};
    ValueOption* const valueOptions[] = {&mode,     &step,     &frames,   &zoomIn,  &zoomOut,
                                         &lights,   &frameOut, &depthOut, &png,     &dumpTables,
                                         &dumpMesh, &modes,    &json,     &threads, &technique};
    ValueOption* const headlessOnly[] = {&mode,     &step, &lights,     &frameOut,
                                         &depthOut, &png,  &dumpTables, &dumpMesh};
    ValueOption* const benchOnly[] = {&modes, &json};

    std::vector<std::string> words;
    if (const int status =
            valueWords(program, argc, argv, valueOptions, std::size(valueOptions), Path, words);
        status >= 0)
        return status;
    std::vector<char*> wordPointers;
    for (std::string& word : words) wordPointers.push_back(word.data());

    CLI::App app;
    app.set_help_flag(); // --help and --version are handled above, wherever they stand
    app.allow_extras();  // unknown options are reported below, in this program's words
    // A word that begins with '/' is a path on every platform (a MODEL at a drive's root), never
    // a Windows-style option.
    app.allow_windows_style_options(false);
    CLI::Option* const headless = app.add_flag("--headless")->disable_flag_override();
    CLI::Option* const bench = app.add_flag("--bench")->disable_flag_override();
    CLI::Option* const trail = app.add_flag("--trail")->disable_flag_override();
    CLI::Option* const threadsSweep = app.add_flag("--threads-sweep")->disable_flag_override();
    CLI::Option* const quiet = app.add_flag("--quiet")->disable_flag_override();
    for (ValueOption* v : valueOptions)
        v->option = app.add_option(v->name, v->given)
                        ->expected(1)
                        ->allow_extra_args(false)
                        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    std::vector<std::string> models;
    app.add_option("MODEL", models);

    try {
        app.parse(static_cast<int>(wordPointers.size()), wordPointers.data());
    } catch (const CLI::ParseError& error) {
        return usageError(program, shownName(error.what()));
    }

    bool afterDashes = false;
    for (const std::string& extra : app.remaining()) {
        if (extra == "--")
            afterDashes = true;
        else if (extra.size() > 1 && extra[0] == '-')
            return usageError(program, "unknown option " + shownName(extra));
    }
    // CLI11 takes "-1" or "---x" for a positional argument; only after "--" may a model look like an option.
    for (const std::string& model : models)
        if (!afterDashes && model.size() > 1 && model[0] == '-')
            return usageError(program, "unknown option " + shownName(model));
    if (headless->count() && bench->count())
        return usageError(program, "--headless and --bench cannot be combined");
    for (ValueOption* v : valueOptions)
        if (v->given.size() > 1) return usageError(program, std::string(v->name) + " given twice");
    for (const char* flag : FlagNames)
        if (app.count(flag) > 1) return usageError(program, std::string(flag) + " given twice");
    if (models.size() > 1) return usageError(program, "more than one model given: " + shownName(models[1]));
    if (!models.empty() && models[0].empty()) return usageError(program, invalidValue("MODEL", "", Path));

    line.use = headless->count() ? ProgramUse::Headless
               : bench->count()  ? ProgramUse::Bench
                                 : ProgramUse::Window;
    line.model = models.empty() ? std::string() : models[0];
    const auto given = [](const ValueOption& v) { return !v.given.empty(); };
    // --technique takes one technique in every use, or all of them in the bench.
    const bool allTechniques =
        line.use == ProgramUse::Bench && given(technique) && technique.given[0] == "all";
    const int techniqueGiven = given(technique) ? findTechnique(technique.given[0]) : DefaultTechniqueIndex;
    if (techniqueGiven < 0 && !allTechniques)
        return usageError(
            program, invalidValue(technique.name, technique.given[0],
                                  line.use == ProgramUse::Bench ? benchTechniques : techniqueList(false)));
    if (line.use == ProgramUse::Window) {
        for (ValueOption* v : headlessOnly)
            if (given(*v)) return usageError(program, std::string(v->name) + " is an option of --headless");
        for (ValueOption* v : benchOnly)
            if (given(*v)) return usageError(program, std::string(v->name) + " is an option of --bench");
        for (ValueOption* v : valueOptions)
            if (given(*v) && v != &technique)
                return usageError(program, std::string(v->name) + " is an option of --headless or --bench");
        if (trail->count()) return usageError(program, "--trail is an option of --headless");
        if (threadsSweep->count()) return usageError(program, "--threads-sweep is an option of --bench");
        if (quiet->count()) return usageError(program, "--quiet is an option of --bench");
        line.technique = techniqueGiven;
        return -1;
    }
    const char* const useName = line.use == ProgramUse::Headless ? "--headless" : "--bench";
    if (line.use == ProgramUse::Headless) {
        for (ValueOption* v : benchOnly)
            if (given(*v)) return usageError(program, std::string(v->name) + " is an option of --bench");
        if (threadsSweep->count()) return usageError(program, "--threads-sweep is an option of --bench");
        if (quiet->count()) return usageError(program, "--quiet is an option of --bench");
    } else {
        for (ValueOption* v : headlessOnly)
            if (given(*v)) return usageError(program, std::string(v->name) + " is an option of --headless");
        if (trail->count()) return usageError(program, "--trail is an option of --headless");
    }
    if (line.model.empty()) return usageError(program, std::string(useName) + " needs a MODEL");

    const auto number = [&](ValueOption& v, long long lo, long long hi, const std::string& allowed,
                            long long& out) {
        if (!given(v)) return true;
        if (parseNumber(v.given[0].c_str(), lo, hi, out)) return true;
        usageError(program, invalidValue(v.name, v.given[0], allowed));
        return false;
    };
    const auto path = [&](ValueOption& v, std::string& out) {
        if (!given(v)) return true;
        if (!v.given[0].empty()) {
            out = v.given[0];
            return true;
        }
        usageError(program, invalidValue(v.name, v.given[0], Path));
        return false;
    };

    if (line.use == ProgramUse::Bench) {
        BenchOptions& o = line.bench;
        o.model = line.model;
        long long repeated = -1;
        if (given(modes) && !parseModes(modes.given[0], o.modes, repeated))
            return usageError(program, invalidValue(modes.name, modes.given[0], ModeList));
        if (repeated >= 0)
            return usageError(program, std::string(modes.name) + ": invalid value " +
                                           quotedValue(modes.given[0]) + "; mode " +
                                           std::to_string(repeated) + " given twice");
        if (!number(frames, 1, MaxBenchFrames, benchFramesRange, o.frames) ||
            !number(zoomIn, 0, MaxZoomPresses, zoomRange, o.zoomInPresses) ||
            !number(zoomOut, 0, MaxZoomPresses, zoomRange, o.zoomOutPresses) || !path(json, o.json) ||
            !number(threads, 1, MaxThreads, threadsRange, o.threads))
            return 2;
        o.threadsSweep = threadsSweep->count() != 0;
        o.quiet = quiet->count() != 0;
        for (int k = 0; k < TechniqueCount; ++k) o.techniques[k] = allTechniques || k == techniqueGiven;
        return -1;
    }

    HeadlessOptions& o = line.headless;
    o.model = line.model;
    long long seed = 0;
    if (!number(mode, 0, RenderModeCount - 1, modeRange, o.mode) ||
        !number(step, 0, 255, stepRange, o.step) ||
        !number(frames, 0, MaxHeadlessFrames, headlessFramesRange, o.frames) ||
        !number(zoomIn, 0, MaxZoomPresses, zoomRange, o.zoomInPresses) ||
        !number(zoomOut, 0, MaxZoomPresses, zoomRange, o.zoomOutPresses) ||
        !number(lights, 0, MaxLightSeed, seedRange, seed) || !path(frameOut, o.frameOut) ||
        !path(depthOut, o.depthOut) || !path(png, o.png) || !path(dumpTables, o.dumpTables) ||
        !path(dumpMesh, o.dumpMesh) || !number(threads, 1, MaxThreads, threadsRange, o.threads))
        return 2;
    o.trail = trail->count() != 0;
    o.technique = techniqueGiven;
    o.lights = given(lights);
    o.lightSeed = static_cast<unsigned long>(seed);
#if !FACETLAB_WITH_PNG // a build without libpng (the Windows programs) writes the raw buffers only
    if (given(png))
        return usageError(
            program,
            "--png is not available in this build (no libpng); --frame-out writes the colour buffer");
#endif
    return -1;
}
