// The one command line: options in any order, one number grammar, repeated and misplaced
// options refused with one line naming them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/command_line.h"

namespace {

// What one call left behind. The tests expect status -1 when the program is to go on with line, 0
// after help or version text, and 2 after a refusal.
struct Parsed {
    int status;
    CommandLine line;
    std::string out, err;
};

// Runs the parser on args as main would. The list is taken by value because the program name is
// put in front and argv needs writable characters.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "facetlab");
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not grow or change after this loop.
    // They end with the call, while the tests read p.line later, so line has to hold its own text.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Parsed p;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // The count comes from args, not argv, so the closing null pointer is left out of it, as in
    // main. Only this call runs under capture; otherwise the messages of failed checks, which go
    // to standard output, would be swallowed too.
    p.status = parseCommandLine(static_cast<int>(args.size()), argv.data(), p.line);
    p.err = ::testing::internal::GetCapturedStderr();
    p.out = ::testing::internal::GetCapturedStdout();
    return p;
}

TEST(NumberGrammar, PlainDecimalDigitsOnly) {
    // With the range 0 to 9, "10" is well formed but too large, while "03" and "00" have a value
    // in range and fail by their leading zero. The twenty nines exceed a 64-bit integer, so
    // overflow has to be refused, not wrapped into the range.
    const struct {
        const char* text;
        bool accepted;
        long long value;
    } cases[] = {{"0", true, 0},    {"9", true, 9},
                 {"10", false, 0},  {"03", false, 0},
                 {"00", false, 0},  {"+3", false, 0},
                 {"-1", false, 0},  {" 3", false, 0},
                 {"3 ", false, 0},  {"1e3", false, 0},
                 {"0x3", false, 0}, {"", false, 0},
                 {"3.0", false, 0}, {"99999999999999999999", false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // -7 lies outside the range and cannot be a result, so finding it afterwards shows that a
        // refusal leaves the caller's value alone.
        long long value = -7;
        EXPECT_EQ(parseNumber(c.text, 0, 9, value), c.accepted);
        EXPECT_EQ(value, c.accepted ? c.value : -7);
    }
    // Both limits belong to the range: 1000000 is taken and 1000001 is not.
    long long value = 0;
    EXPECT_TRUE(parseNumber("1000000", 0, 1000000, value));
    EXPECT_EQ(value, 1000000);
    EXPECT_FALSE(parseNumber("1000001", 0, 1000000, value));
    // The largest 32-bit unsigned count does not fit a signed 32-bit int, so this fails if the
    // value passes through one on the way.
    EXPECT_TRUE(parseNumber("4294967295", 0, 4294967295ll, value));
    EXPECT_EQ(value, 4294967295ll);
    EXPECT_FALSE(parseNumber("0", 1, 65536, value));
}

TEST(CommandLine, OptionsInAnyOrderAroundTheModel) {
    // The same request four times, with the model first, in the middle and last, and values given
    // both as "--mode 3" and as "--mode=3". The last line also puts "--" before the model.
    const std::vector<std::vector<std::string>> orders = {
        {"--headless", "m.3ds", "--mode", "3", "--frames", "2"},
        {"--mode", "3", "--headless", "m.3ds", "--frames", "2"},
        {"m.3ds", "--frames", "2", "--mode=3", "--headless"},
        {"--frames=2", "--headless", "--mode", "3", "--", "m.3ds"}};
    for (const auto& order : orders) {
        SCOPED_TRACE(order[0]);
        const Parsed p = parse(order);
        // -1 comes before the fields are looked at, since they mean nothing after a refusal; the
        // captured error text tells why it failed.
        ASSERT_EQ(p.status, -1) << p.err;
        EXPECT_EQ(p.line.use, ProgramUse::Headless);
        EXPECT_EQ(p.line.headless.model, "m.3ds");
        EXPECT_EQ(p.line.headless.mode, 3);
        EXPECT_EQ(p.line.headless.frames, 2);
    }
    const Parsed bench = parse({"m.3ds", "--bench", "--frames", "8", "--modes", "9,0"});
    ASSERT_EQ(bench.status, -1) << bench.err;
    EXPECT_EQ(bench.line.use, ProgramUse::Bench);
    EXPECT_EQ(bench.line.bench.model, "m.3ds");
    EXPECT_EQ(bench.line.bench.frames, 8);
    // The modes are kept as one flag per mode, so the order "9,0" is not kept, and modes that were
    // not named must be off.
    for (int mode = 0; mode < RenderModeCount; ++mode)
        EXPECT_EQ(bench.line.bench.modes[mode], mode == 0 || mode == 9);
    // "--" ends the options, so a name that begins with '-' and holds a space arrives whole as the
    // model. With neither --headless nor --bench the use is the window.
    const Parsed window = parse({"--", "-odd name.3ds"});
    ASSERT_EQ(window.status, -1) << window.err;
    EXPECT_EQ(window.line.use, ProgramUse::Window);
    EXPECT_EQ(window.line.model, "-odd name.3ds");
}

// --technique names the technique of the window, --headless and --bench; the bench also takes all
// of them, each mode measured by each. Without it every use takes the scanline walk.
TEST(CommandLine, TheTechniqueOfEveryUse) {
    const Parsed window = parse({"--technique", "blocks", "m.3ds"});
    ASSERT_EQ(window.status, -1) << window.err;
    EXPECT_EQ(window.line.use, ProgramUse::Window);
    // The technique is stored as an index, and the test goes through TechniqueNames so that it
    // does not depend on the order of the names. The window keeps it in the line itself, the other
    // two uses in their own parts.
    EXPECT_STREQ(TechniqueNames[window.line.technique], "blocks");
    const Parsed headless = parse({"--headless", "m.3ds", "--technique=blocks"});
    ASSERT_EQ(headless.status, -1) << headless.err;
    EXPECT_STREQ(TechniqueNames[headless.line.headless.technique], "blocks");
    const Parsed plain = parse({"--headless", "m.3ds"});
    EXPECT_STREQ(TechniqueNames[plain.line.headless.technique], "scanline");
    EXPECT_STREQ(TechniqueNames[parse({"m.3ds"}).line.technique], "scanline");
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> measured;
    } benches[] = {{{"--bench", "m.3ds"}, {"scanline"}},
                   {{"--bench", "m.3ds", "--technique", "blocks"}, {"blocks"}},
                   {{"--bench", "m.3ds", "--technique", "all"}, {"scanline", "blocks"}}};
    for (const auto& b : benches) {
        const Parsed p = parse(b.args);
        ASSERT_EQ(p.status, -1) << p.err;
        // The bench holds a flag per technique. Collecting the names of those set, in index order,
        // shows both that the wanted ones are on and that no other is; "all" must give scanline
        // and then blocks.
        std::vector<std::string> measured;
        for (int k = 0; k < TechniqueCount; ++k)
            if (p.line.bench.techniques[k]) measured.push_back(TechniqueNames[k]);
        EXPECT_EQ(measured, b.measured) << b.args.back();
    }
}

TEST(CommandLine, HelpAndVersionAnywhere) {
    // Help wins over faults elsewhere on the line: the unknown --bogus and the mode 99 come before
    // it, yet the status is 0 and nothing goes to standard error.
    const std::vector<std::vector<std::string>> lines = {{"-h"},
                                                         {"--help"},
                                                         {"--headless", "m.3ds", "--help"},
                                                         {"--bench", "--bogus", "-h"},
                                                         {"--mode", "99", "--help"}};
    for (const auto& line : lines) {
        const Parsed p = parse(line);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.err, "");
        // Each of the three uses must have its form in the text, whichever use the line itself
        // named.
        for (const char* form :
             {"facetlab [--technique NAME] [MODEL]", "facetlab --headless MODEL", "facetlab --bench MODEL"})
            EXPECT_NE(p.out.find(form), std::string::npos) << form;
    }
    // In the last line --frames has a bad value and does not belong to the window, but --version
    // still answers with status 0.
    for (const auto& line : std::vector<std::vector<std::string>>{
             {"--version"}, {"--headless", "m.3ds", "--version"}, {"m.3ds", "--version", "--frames", "x"}}) {
        const Parsed p = parse(line);
        EXPECT_EQ(p.status, 0);
        // rfind with position 0 can match only at the very start, so this checks that the output
        // begins with the name.
        EXPECT_EQ(p.out.rfind("facetlab-", 0), 0u) << p.out;
        EXPECT_NE(p.out.find("built for"), std::string::npos);
    }
    // After "--" they are names of models.
    const Parsed model = parse({"--", "--help"});
    EXPECT_EQ(model.status, -1);
    EXPECT_EQ(model.line.model, "--help");
}

TEST(CommandLine, HelpStatesTheLimitsAndTheGrammar) {
    const Parsed p = parse({"--help"});
    // These limits repeat the ranges that the refusals name, such as 1..65536 for the frames of
    // the bench, so a changed limit has to be changed in the help and in the parser alike.
    for (const char* text : {"0..1000000 (default 1)", "keypad plus, 0..1000000", "keypad minus, 0..1000000",
                             "1..65536 (default 256", "no sign, no spaces, no leading zeros", "Exit status"})
        EXPECT_NE(p.out.find(text), std::string::npos) << text;
#if FACETLAB_WITH_PNG
    EXPECT_NE(p.out.find("--png FILE"), std::string::npos);
#else
    // Without PNG support the help must not offer the option. The refusal cases below are the same
    // in both builds, so the parser still has to know --png and name it in its errors.
    EXPECT_EQ(p.out.find("--png"), std::string::npos);
#endif
}

// The text that follows when a path is missing. It names the option again to show the "=" form,
// the way to give a path that begins with '-'. An empty path gets only the shorter "a non-empty
// path".
std::string pathValue(const std::string& option) {
    return "allowed: a non-empty path; one that begins with '-' as " + option + "=PATH";
}

// Every refusal: status 2, the line naming option, value and what is allowed, then the pointer.
TEST(CommandLine, RefusalsNameTheOptionTheValueAndWhatIsAllowed) {
    const std::string digits = " in plain decimal digits";
    // The last mode of the list.
    const std::string lastMode = std::to_string(RenderModeCount - 1);
    // Pairs of arguments and the expected message without its "facetlab: " prefix. What is allowed
    // depends on the use, and the use may stand after the option: "m.3ds --frames 1" can be
    // refused only once the line has ended without --headless or --bench. The range does too,
    // since --frames goes from 0 to 1000000 for --headless but from 1 to 65536 for --bench.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--headless", "m.3ds", "--mode", " 3"},
         "--mode: invalid value ' 3'; allowed: a number from 0 to " + lastMode + digits},
        {{"--headless", "m.3ds", "--mode", "+3"},
         "--mode: invalid value '+3'; allowed: a number from 0 to " + lastMode + digits},
        {{"--headless", "m.3ds", "--mode", "03"},
         "--mode: invalid value '03'; allowed: a number from 0 to " + lastMode + digits},
        {{"--headless", "m.3ds", "--step", "-1"},
         "--step: invalid value '-1'; allowed: a number from 0 to 255" + digits},
        {{"--headless", "m.3ds", "--frames", "1e3"},
         "--frames: invalid value '1e3'; allowed: a number from 0 to 1000000" + digits},
        {{"--headless", "m.3ds", "--zoom-in", "1000001"},
         "--zoom-in: invalid value '1000001'; allowed: a number from 0 to 1000000" + digits},
        {{"--headless", "m.3ds", "--zoom-out", "1000001"},
         "--zoom-out: invalid value '1000001'; allowed: a number from 0 to 1000000" + digits},
        {{"--headless", "m.3ds", "--lights", "4294967296"},
         "--lights: invalid value '4294967296'; allowed: a number from 0 to 4294967295" + digits},
        {{"--bench", "m.3ds", "--frames", "65537"},
         "--frames: invalid value '65537'; allowed: a number from 1 to 65536" + digits},
        {{"--bench", "m.3ds", "--frames", "0"},
         "--frames: invalid value '0'; allowed: a number from 1 to 65536" + digits},
        {{"--bench", "m.3ds", "--modes", "03"},
         "--modes: invalid value '03'; allowed: all, or render modes 0 to " + lastMode +
             " separated by commas"},
        {{"--bench", "m.3ds", "--modes", "0,"},
         "--modes: invalid value '0,'; allowed: all, or render modes 0 to " + lastMode +
             " separated by commas"},
        {{"--headless", "m.3ds", "--mode"},
         "--mode needs a value; allowed: a number from 0 to " + lastMode + digits},
        {{"--headless", "m.3ds", "--mode", "1", "--mode", "1"}, "--mode given twice"},
        {{"--bench", "m.3ds", "--json", "a", "--json=b"}, "--json given twice"},
        {{"--list-modes", "--json", "--json"}, "--json given twice"},
        {{"--bench", "m.3ds", "--modes", "2,1,2"}, "--modes: invalid value '2,1,2'; mode 2 given twice"},
        // A control character is shown as the shell reads it back, never sent to the terminal.
        {{"--headless", "m.3ds", "--mode", "e\x1B[31m"},
         "--mode: invalid value 'e'$'\\033''[31m'; allowed: a number from 0 to " + lastMode + digits},
        {{"--headless", "m.3ds", "--bogus\x1B[31m"}, "unknown option '--bogus'$'\\033''[31m'"},
        {{"--headless", "m.3ds", "--bogus"}, "unknown option --bogus"},
        {{"--headless", "m.3ds", "-1"}, "unknown option -1"},
        {{"--headless"}, "--headless needs a MODEL"},
        {{"--bench", "--frames", "3"}, "--bench needs a MODEL"},
        {{"--headless", "a.3ds", "b.3ds"}, "more than one model given: b.3ds"},
        {{"--headless", "--bench", "m.3ds"}, "--headless and --bench cannot be combined"},
        {{"--headless", "m.3ds", "--json", "x"}, "--json is an option of --bench"},
        {{"--bench", "m.3ds", "--mode", "1"}, "--mode is an option of --headless"},
        {{"--bench", "m.3ds", "--trail"}, "--trail is an option of --headless"},
        {{"m.3ds", "--frames", "1"}, "--frames is an option of --headless or --bench"},
        {{"m.3ds", "--json", "x"}, "--json is an option of --bench"},
        {{"--png", "x", "m.3ds"}, "--png is an option of --headless"},
        {{"--headless", "m.3ds", "--trail=x"}, "--trail takes no value"},
        // "--option=" is an empty value, never one that takes the next word.
        {{"--headless", "m.3ds", "--frame-out=", "--trail"},
         "--frame-out: invalid value ''; allowed: a non-empty path"},
        {{"--headless", "m.3ds", "--mode=", "3"},
         "--mode: invalid value ''; allowed: a number from 0 to " + lastMode + digits},
        {{"--bench", "m.3ds", "--modes="},
         "--modes: invalid value ''; allowed: all, or render modes 0 to " + lastMode +
             " separated by commas"},
        // A value on its own word is never one of the options, nor "--"; a path there never begins
        // with '-'.
        {{"--headless", "m.3ds", "--frame-out", "--trail"},
         "--frame-out needs a value; " + pathValue("--frame-out")},
        {{"--headless", "m.3ds", "--depth-out", "--mode=3"},
         "--depth-out needs a value; " + pathValue("--depth-out")},
        {{"--headless", "m.3ds", "--png", "-x"}, "--png needs a value; " + pathValue("--png")},
        {{"--headless", "m.3ds", "--dump-mesh", "--"},
         "--dump-mesh needs a value; " + pathValue("--dump-mesh")},
        {{"--bench", "m.3ds", "--json", "--bench"}, "--json needs a value; " + pathValue("--json")},
        {{"--headless", "m.3ds", "--mode", "--trail"},
         "--mode needs a value; allowed: a number from 0 to " + lastMode + digits},
        {{"--bench", "m.3ds", "--zoom-in", "--modes", "1"},
         "--zoom-in needs a value; allowed: a number from 0 to 1000000" + digits},
        // Options without a value are given at most once too, and take no value, not even an empty one.
        {{"--headless", "m.3ds", "--trail", "--trail"}, "--trail given twice"},
        {{"--headless", "m.3ds", "--technique", "all"},
         "--technique: invalid value 'all'; allowed: scanline or blocks"},
        {{"m.3ds", "--technique", "Blocks"},
         "--technique: invalid value 'Blocks'; allowed: scanline or blocks"},
        {{"--bench", "m.3ds", "--technique", "both"},
         "--technique: invalid value 'both'; allowed: scanline, blocks or all"},
        {{"--bench", "m.3ds", "--technique", "blocks", "--technique=all"}, "--technique given twice"},
        {{"--headless", "m.3ds", "--technique"},
         "--technique needs a value; allowed: scanline or blocks (--bench: also all)"},
        {{"--headless", "--headless", "m.3ds"}, "--headless given twice"},
        {{"--bench", "m.3ds", "--bench"}, "--bench given twice"},
        {{"--bench", "m.3ds", "--threads-sweep", "--threads-sweep"}, "--threads-sweep given twice"},
        {{"--headless=", "m.3ds"}, "--headless takes no value"},
        {{"--bench=", "m.3ds"}, "--bench takes no value"},
        {{"--headless", "m.3ds", "--threads-sweep="}, "--threads-sweep takes no value"},
    };
    for (const auto& [args, said] : cases) {
        SCOPED_TRACE(said);
        const Parsed p = parse(args);
        EXPECT_EQ(p.status, 2);
        // The whole of standard error is compared, so a second complaint or a stray line fails the
        // case. Only one fault is reported per line.
        EXPECT_EQ(p.err, "facetlab: " + said + "\nTry 'facetlab --help' for more information.\n");
    }
}

// A path that begins with '-' is given after "--" (a MODEL) or as --option=PATH; "-" alone is
// standard output; a path that begins with '/' is a path on every platform, never an option.
TEST(CommandLine, PathsThatLookLikeOptions) {
    // An empty frameOut stands for an option that was not given. In "--frame-out -" the single '-'
    // is accepted as a value of its own, unlike "--png -x" among the refusals.
    const struct {
        std::vector<std::string> args;
        const char* model;
        const char* frameOut;
    } cases[] = {
        {{"--headless", "m.3ds", "--frame-out=-x"}, "m.3ds", "-x"},
        {{"--headless", "m.3ds", "--frame-out=--trail"}, "m.3ds", "--trail"},
        {{"--headless", "m.3ds", "--frame-out", "-"}, "m.3ds", "-"},
        {{"--headless", "--frame-out", "f.bin", "--", "-m.3ds"}, "-m.3ds", "f.bin"},
        {{"--headless", "--", "--trail"}, "--trail", ""},
        {{"--headless", "/models/knot.3ds", "--frame-out", "/out/f.bin"}, "/models/knot.3ds", "/out/f.bin"},
        {{"/models/knot.3ds", "--headless", "--frame-out=/headless"}, "/models/knot.3ds", "/headless"},
        {{"--headless", "/help", "--frame-out", "/mode"}, "/help", "/mode"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        const Parsed p = parse(c.args);
        ASSERT_EQ(p.status, -1) << p.err;
        EXPECT_EQ(p.line.headless.model, c.model);
        EXPECT_EQ(p.line.headless.frameOut, c.frameOut);
        // Two cases carry the word --trail as a path or as a model; it must not also switch the
        // option on.
        EXPECT_FALSE(p.line.headless.trail);
    }
    // A leading '/' must not be read as an option when the model is the only argument either.
    const Parsed window = parse({"/models/knot.3ds"});
    ASSERT_EQ(window.status, -1) << window.err;
    EXPECT_EQ(window.line.use, ProgramUse::Window);
    EXPECT_EQ(window.line.model, "/models/knot.3ds");
}

TEST(CommandLine, EmptyPathsAreRefused) {
    // The empty path comes as a word of its own, after "=", and as the model. An empty word is a
    // value that was given, so the message must say what is allowed.
    const std::vector<std::vector<std::string>> lines = {{"--headless", "m.3ds", "--dump-tables", ""},
                                                         {"--headless", "m.3ds", "--dump-mesh", ""},
                                                         {"--headless", "m.3ds", "--frame-out", ""},
                                                         {"--headless", "m.3ds", "--depth-out", ""},
                                                         {"--headless", "m.3ds", "--png", ""},
                                                         {"--bench", "m.3ds", "--json", ""},
                                                         {"--headless", "m.3ds", "--png="},
                                                         {"--headless", ""}};
    for (const auto& line : lines) {
        // Index 2 is the option under test in the longer lines. The last line has only two words,
        // and the remainder turns 2 into 0 there, which keeps the index in range.
        SCOPED_TRACE(line[2 % line.size()]);
        const Parsed p = parse(line);
        EXPECT_EQ(p.status, 2);
        // Only the shared part of the message is looked for, because the text before it differs
        // between the options and the model.
        EXPECT_NE(p.err.find("allowed: a non-empty path"), std::string::npos) << p.err;
    }
}

} // namespace
