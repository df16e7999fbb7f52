/*
 * Unit tests for the helpers that build result-file names and prepare result files before a run.
 * They cover the order tag, the run index, writing an extension into the fixed-width name buffer,
 * and reading an extension back. Per-order and summary names are tested through one padded buffer
 * that each call overwrites from the base name's end. The prepare_result_files cases run against
 * scratch folders, checking which stale files a fresh start deletes and when the summary header is
 * written. Where a name is too long, the run stops, and the tests capture that stop.
 */
#include "driver/result_names.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "driver/format.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

// Brings a name to the fixed buffer width by blank-filling or cutting it. The AppendExtension
// sizes only hold if name_size is 260: x255 plus a five-character field fills it exactly.
std::string padded(std::string name, std::size_t size = name_size) {
    name.resize(size, ' ');
    return name;
}

// Zero has no sign letter. Other orders get p or m, then the magnitude with at least two digits.
// INT_MIN must still print its full magnitude 2147483648.
TEST(ResultNames, OrderTags) {
    struct Case {
        int order;
        const char* tag;
    };
    // Tag widths grow with the magnitude: 7 gives three characters, 100 gives four, and INT_MAX
    // gives eleven.
    const Case cases[] = {
        {0, "000"},     {7, "p07"},     {-7, "m07"},     {-9, "m09"},   {12, "p12"},
        {-12, "m12"},   {99, "p99"},    {-99, "m99"},    {100, "p100"}, {-123, "m123"},
        {INT_MAX, "p2147483647"}, {INT_MIN, "m2147483648"},
    };
    for (const Case& c : cases) EXPECT_EQ(order_tag(c.order), c.tag) << c.order;
}

// Only the magnitude is printed. Any value needing five or more digits, including both int limits,
// becomes four asterisks.
TEST(ResultNames, RunIndexDigits) {
    struct Case {
        int iter;
        const char* digits;
    };
    // The 9999/10000 pair marks the boundary where the asterisks start.
    const Case cases[] = {{7, "7"},       {-7, "7"},           {-1, "1"},      {10, "10"},        {999, "999"},
                          {1234, "1234"}, {9999, "9999"},      {-9999, "9999"}, {10000, "****"}, {-10000, "****"},
                          {INT_MAX, "****"}, {INT_MIN, "****"}};
    for (const Case& c : cases) EXPECT_EQ(run_index_digits(c.iter), c.digits) << c.iter;
}

// The extension field is n + 1 characters, taken from ext and then blanks, written at the first
// blank of the name. Text after the field survives; the buffer length never changes; a name with
// no room reports false and stays as it was.
TEST(ResultNames, AppendExtension) {
    struct Case {
        std::string name;
        int n;
        const char* ext;
        bool ok;
        std::string result;
    };
    // With the 260 width, x255 leaves room for ".rco" plus its blank (255 + 5 = 260). x256 leaves
    // room only for ".rco", so the trailing blank is dropped. x257 and an unpadded 260-character
    // name leave too little room and fail.
    const std::string x255(255, 'x'), x256(256, 'x');
    const Case cases[] = {
        {padded("mat_r"), 4, ".rco", true, padded("mat_r.rco")},
        {padded("mat_r  old stuff"), 4, ".rco", true, padded("mat_r.rco  stuff")},  // n + 1 characters
        {padded("mat"), 6, ".tco", true, padded("mat.tco")},
        {padded("mat"), 2, ".tco", true, padded("mat.tc")},               // a field of three characters
        {padded(""), 4, ".rco", true, padded(".rco")},
        {padded(x255), 4, ".rco", true, x255 + ".rco "},
        {padded(x256), 4, ".rco", true, x256 + ".rco"},                   // only the field's blank is cut
        {padded(std::string(257, 'x')), 4, ".rco", false, padded(std::string(257, 'x'))},
        {std::string(260, 'x'), 4, ".rco", false, std::string(260, 'x')},
    };
    // A fresh copy for each case, so the input stays available for the size comparison after the
    // call.
    for (const Case& c : cases) {
        std::string name = c.name;
        EXPECT_EQ(append_extension(name, c.n, c.ext), c.ok) << c.name.substr(0, 20);
        EXPECT_EQ(name, c.result);
        EXPECT_EQ(name.size(), c.name.size());
    }
}

// Each call writes the tag and extension from name_end and returns the name without its padding. A
// missing order gives no tag at all.
TEST(ResultNames, PerOrderFileNames) {
    struct Step {
        std::optional<int> order;
        const char* ext;
        const char* name;
    };
    // One base name through a sequence of files: each name is written over the last, so a
    // wide tag leaves nothing behind when a narrow one follows.
    const Step steps[] = {
        {5, ".ree", "resp05.ree"}, {5, ".rem", "resp05.rem"}, {0, ".tee", "res000.tee"},
        {-12, ".tee", "resm12.tee"}, {123, ".tmm", "resp123.tmm"}, {-3, ".rme", "resm03.rme"},
        {std::nullopt, ".rta", "res.rta"}, {std::nullopt, ".tco", "res.tco"},
    };
    // name_end is computed once, before any suffix is written, and reused for every step. That
    // reuse is why a longer earlier suffix must be fully overwritten.
    std::string fname_out = padded("res");
    const int name_end = name_length(fname_out);
    for (const Step& s : steps) {
        EXPECT_EQ(result_file_name(fname_out, name_end, s.order, s.ext), s.name);
        // The buffer must match the returned name with blanks up to the full width. Any characters
        // left over from a wider earlier tag would show up here.
        EXPECT_EQ(fname_out, padded(s.name));
    }
}

// A per-order name may fill all 260 characters. For example, a base of 253 plus "p05" plus ".ree"
// is exactly 260, and a base of 254 is one character too long.
TEST(ResultNames, PerOrderNameThatDoesNotFitEndsTheRun) {
    struct Case {
        std::size_t base;
        std::optional<int> order;
        bool fits;
    };
    // Order 100 adds a four-character tag, so the limit drops to 252. With no order, only the
    // extension is added, so a 256-character base still fits.
    const Case cases[] = {
        {253, 5, true},   {254, 5, false},  {252, 100, true}, {253, 100, false},
        {256, std::nullopt, true}, {257, std::nullopt, false}, {260, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "base " << c.base);
        std::string fname_out = padded(std::string(c.base, 'a'));
        const int name_end = name_length(fname_out);
        if (c.fits) {
            const std::string name = result_file_name(fname_out, name_end, c.order, ".ree");
            EXPECT_EQ(name.substr(0, c.base), std::string(c.base, 'a'));
            EXPECT_EQ(fname_out.size(), name_size);
            continue;
        }
        const std::string before = fname_out;
        // stopped runs the call and returns the status the run stopped with and the console text
        // up to that point.
        const auto [status, console] = stopped([&] { result_file_name(fname_out, name_end, c.order, ".ree"); });
        EXPECT_EQ(status, status_result_name_too_long);
        // The message must start at the line's beginning and go on to quote the name.
        EXPECT_EQ(console.rfind("  result file name too long: aaa", 0), 0u) << console;
        // A refused name leaves the buffer exactly as it was before the call.
        EXPECT_EQ(fname_out, before);
    }
}

// Each header against its text, as the edit list of literals and blank skips lays it out.
TEST(ResultNames, SummaryHeaders) {
    // Text is the header expected once the edit list is rendered with no values.
    struct Case {
        int mode;
        int i_eff;
        bool narrow;
        const char* text;
    };
    const Case cases[] = {
        {4, 0, false, "parameter    order        REE             REM             RME             RMM"},
        {4, 0, true, "parameter    order    REE         REM         RME         RMM"},
        {4, 4, false, "parameter    order      RE              RM"},
        {4, 4, true, "parameter   order      RE          RM"},
        {4, 5, false, "parameter         tan_r           cos_r"},
        {4, 5, true, "parameter         tan_r       cos_r"},
        {4, 6, false, "parameter     order          r_EE            i_EE            r_EM            i_EM            r_ME            i_ME            r_MM            i_MM"},
        {4, 6, true, "parameter     order      r_EE        i_EE        r_EM        i_EM        r_ME        i_ME        r_MM        i_MM"},
        {5, 0, false, "parameter    order        TEE             TEM             TME             TMM"},
        {5, 0, true, "parameter    order    TEE         TEM         TME         TMM"},
        {5, 4, false, "parameter    order      TE              TM"},
        {5, 4, true, "parameter   order      TE          TM"},
        {5, 5, false, "parameter         tan_t           cos_t"},
        {5, 5, true, "parameter         tan_t       cos_t"},
        {5, 6, false, "parameter     order          r_EE            i_EE            r_EM            i_EM            r_ME            i_ME            r_MM            i_MM"},
        {5, 6, true, "parameter     order      r_EE        i_EE        r_EM        i_EM        r_ME        i_ME        r_MM        i_MM"},
        {6, 0, false, "parameter    order        REE             REM             RME             RMM             TEE             TEM             TME             TMM"},
        {6, 0, true, "parameter    order    REE         REM         RME         RMM         TEE         TEM         TME         TMM"},
        {6, 4, false, "parameter    order      RE              RM              TE              TM"},
        {6, 4, true, "parameter   order      RE          RM          TE          TM"},
        {6, 5, false, "parameter         tan_r           cos_r           tan_t           cos_t"},
        {6, 5, true, "parameter         tan_r       cos_r       tan_t       cos_t"},
        {6, 6, false, "parameter     order          r_EE            i_EE            r_EM            i_EM            r_ME            i_ME            r_MM            i_MM"},
        {6, 6, true, "parameter     order      r_EE        i_EE        r_EM        i_EM        r_ME        i_ME        r_MM        i_MM"},
    };
    // Modes with the same header: the negative mode (a fresh start) and 0 for 6; quantities
    // with the same header: 0 to 3 and the negative ones; formats of one width class.
    for (const Case& c : cases) {
        // One expected header stands for several modes. Mode 6 also covers -6 and 0; every other
        // mode covers its own negative.
        const std::vector<int> modes = c.mode == 6 ? std::vector<int>{6, -6, 0} : std::vector<int>{c.mode, -c.mode};
        // Quantity 0 stands for 0 to 3 and -1, which all share the per-order header.
        const std::vector<int> effs = c.i_eff == 0 ? std::vector<int>{0, 1, 2, 3, -1} : std::vector<int>{c.i_eff};
        // Formats 2, 4 and 6 give narrow columns. Odd formats, 0, 7 and the negative even ones all
        // give wide columns.
        const std::vector<int> formats = c.narrow ? std::vector<int>{2, 4, 6} : std::vector<int>{1, 3, 5, 0, 7, -2, -4, -6};
        for (const int mode : modes) {
            for (const int i_eff : effs) {
                for (const int i_format : formats) {
                    SCOPED_TRACE(testing::Message() << "mode " << mode << ", i_eff " << i_eff << ", i_format " << i_format);
                    const std::optional<std::string_view> list = summary_header_list(mode, i_eff, i_format);
                    ASSERT_TRUE(list.has_value());
                    EXPECT_EQ(format_record(*list, {}).text, c.text);
                }
            }
        }
    }
    // Modes 1 to 3, ±7 and the int limits have no summary header. Neither do quantities 7, 9 and
    // INT_MAX, checked below.
    for (const int mode : {1, 2, 3, -3, 7, -7, INT_MIN, INT_MAX})
        EXPECT_FALSE(summary_header_list(mode, 0, 1).has_value()) << mode;
    for (const int i_eff : {7, 9, INT_MAX}) EXPECT_FALSE(summary_header_list(4, i_eff, 1).has_value()) << i_eff;
}

TEST(ResultNames, ParseResultExtension) {
    struct Case {
        std::string name;
        const char* ext;  // from "XXXX"
        bool failed;
        bool is_reflection;  // from false
        bool is_e;           // from false
        bool is_s;           // from false
    };
    // Each case starts from ext "XXXX" and all flags false. A case that fails shows which outputs
    // the parse left alone.
    const Case cases[] = {
        {"abc.ree", ".rte", false, true, true, false},
        {"abc.rsm", ".rsm", false, true, false, true},
        {"dir.x/abc.tem", ".ttm", false, false, false, false},   // the first ".t" decides
        {"abc.tse", ".tse", false, false, true, true},
        {"abc.sse", ".Xse", true, false, true, true},             // ".s": failed, its letter kept
        {"abc.rxq", ".rXX", true, true, false, false},            // no e or m: the rest untouched
        {"abc", "XXXX", true, false, false, false},
        {"abc.x", "XXXX", true, false, false, false},
        // ".r" at the end of the 80 characters: the look-ahead sees blanks, not what follows
        {std::string(78, 'a') + ".rse", ".rXX", true, true, false, false},
        {std::string(79, 'a') + ".ree", "XXXX", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Outputs are reset for each case, so a case cannot inherit values from the one before.
        std::string ext = "XXXX";
        bool is_reflection = false, is_e = false, is_s = false, failed = false;
        parse_result_extension(c.name, ext, is_reflection, is_e, is_s, failed);
        EXPECT_EQ(ext, c.ext);
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(is_reflection, c.is_reflection);
        EXPECT_EQ(is_e, c.is_e);
        EXPECT_EQ(is_s, c.is_s);
    }
}

// Lists only the folder's direct entries, including subfolders, by file name.
std::set<std::string> files_in(const ScratchDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path("")))
        names.insert(entry.path().filename().string());
    return names;
}

// Fresh starts of the per-order layouts in a directory holding result files of an earlier
// sweep and some bystanders: exactly the files of the selected sides and orders go.
TEST(PrepareResultFiles, PerOrderFreshStart) {
    // Alongside the result names are bystanders the preparation must keep: another base name, a
    // ".bak" copy, the ".txt" name, and orders outside some of the windows.
    const std::vector<std::string> present{
        "resm01.ree", "resm01.rem", "resm01.rme", "resm01.rmm", "res000.ree", "resp01.rmm", "resp01.tee",
        "res000.tmm", "resp02.ree", "resm02.tee", "res.rta", "res.rco", "res.tta", "res.tco", "res.txt",
        "other000.ree", "resp01.ree.bak", "resm05.tee", "resm10.tee", "resm11.tee"};
    struct Case {
        const char* what;
        int i_out, i_eff, nop_first, nop_last, n_orders;
        std::set<std::string> deleted;
    };
    // A negative i_out selects a fresh start: -1 reflection, -2 transmission, -3 both. Quantity 5
    // switches to the ellipsometric ".rta"/".rco"/".tta"/".tco" names, which ignore the window. A
    // non-negative i_out, zero orders or an empty window deletes nothing.
    const Case cases[] = {
        {"reflection, window -1..1", -1, 0, -1, 1, 3,
         {"resm01.ree", "resm01.rem", "resm01.rme", "resm01.rmm", "res000.ree", "resp01.rmm"}},
        {"transmission", -2, 3, -1, 1, 3, {"resp01.tee", "res000.tmm"}},
        {"both, negative quantity", -3, -1, -1, 1, 3,
         {"resm01.ree", "resm01.rem", "resm01.rme", "resm01.rmm", "res000.ree", "resp01.rmm", "resp01.tee",
          "res000.tmm"}},
        // Every order of the window, also those a run of three orders does not write.
        {"window beyond the run's orders", -2, 0, -5, 5, 3, {"resp01.tee", "res000.tmm", "resm02.tee", "resm05.tee"}},
        {"wide window", -2, 0, -20, 20, 11,
         {"resp01.tee", "res000.tmm", "resm02.tee", "resm05.tee", "resm10.tee", "resm11.tee"}},
        {"ellipsometric reflection", -1, 5, -1, 1, 3, {"res.rta", "res.rco"}},
        {"ellipsometric both", -3, 5, 2, 3, 3, {"res.rta", "res.rco", "res.tta", "res.tco"}},
        {"no fresh start", 3, 0, -1, 1, 3, {}},
        {"no fresh start, ellipsometric", 1, 5, -1, 1, 3, {}},
        {"no orders", -3, 0, -1, 1, 0, {}},
        {"empty window", -3, 0, 1, -1, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        for (const std::string& name : present) dir.put(name, "old\r\n");
        std::string fname_out = padded(dir.path("res"));
        // failed and name_end start with values the call must overwrite, so an output left
        // untouched would fail the checks.
        bool failed = true;
        int name_end = -1;
        prepare_result_files(15, c.i_out, c.i_eff, 0, c.nop_first, c.nop_last, c.n_orders, fname_out, failed, name_end);
        EXPECT_FALSE(failed);
        // name_end is the length of the base name inside the padded buffer.
        EXPECT_EQ(name_end, static_cast<int>(dir.path("res").size()));
        std::set<std::string> expected(present.begin(), present.end());
        for (const std::string& name : c.deleted) expected.erase(name);
        EXPECT_EQ(files_in(dir), expected);
    }
}

// A sweep whose order count changes from run to run (selector 1) leaves files of orders that
// no single run of it writes. An 11-order run's fresh start over stale files of orders -120 to
// 120 deletes every order of the window, whatever its extent, and nothing else.
TEST(PrepareResultFiles, FreshStartDeletesEveryOrderOfTheWindow) {
    struct Case {
        int nop_first, nop_last;
    };
    // The windows run from a narrow -3..2 to the full int range. Every file inside the window must
    // go, even though the run itself has only 11 orders.
    const Case cases[] = {{-3, 2}, {8, 12}, {-12, -8}, {15, 20}, {-20, 20}, {-120, 99}, {100, INT_MAX}, {INT_MIN, INT_MAX}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "window " << c.nop_first << ".." << c.nop_last);
        ScratchDir dir;
        // Stale files cover orders -120 to 120, so names like "resm120.ree" carry three-digit
        // tags.
        for (int g = -120; g <= 120; ++g) dir.put("res" + order_tag(g) + ".ree", "old\r\n");
        std::string fname_out = padded(dir.path("res"));
        bool failed = true;
        int name_end = -1;
        prepare_result_files(15, -1, 0, 0, c.nop_first, c.nop_last, 11, fname_out, failed, name_end);
        EXPECT_FALSE(failed);
        std::set<std::string> expected;
        for (int g = -120; g <= 120; ++g)
            if (g < c.nop_first || g > c.nop_last) expected.insert("res" + order_tag(g) + ".ree");
        EXPECT_EQ(files_in(dir), expected);
    }
}

// Orders of the window that the run cannot write may have names too long for the text; they
// name no file and are passed over, while a name of the run's own orders must fit.
TEST(PrepareResultFiles, FreshStartPassesOverNamesThatCannotExist) {
    // The run's own orders give names up to 252 + 4 + 4 = 260 characters, which fit. Window orders
    // such as -1000 would need 261 and must simply be skipped, not treated as an error.
    std::string fname_out = padded(std::string(252, 'a'));
    bool failed = true;
    int name_end = 0;
    prepare_result_files(15, -2, 0, 0, -1000, 1, 3, fname_out, failed, name_end);
    EXPECT_FALSE(failed);
    EXPECT_EQ(name_end, 252);
}

// A name of a stale result that is no regular file is left alone; the other stale files go.
TEST(PrepareResultFiles, FreshStartLeavesAFolderOfAResultsName) {
    ScratchDir dir;
    // A folder with a result file's name must survive. The other stale files of the window -2..2
    // are still deleted.
    std::filesystem::create_directory(dir.path("resm01.ree"));
    dir.put("resm01.rem", "old\r\n");
    dir.put("resm02.ree", "old\r\n");
    std::string fname_out = padded(dir.path("res"));
    bool failed = true;
    int name_end = 0;
    prepare_result_files(15, -1, 0, 0, -2, 2, 5, fname_out, failed, name_end);
    EXPECT_FALSE(failed);
    EXPECT_EQ(files_in(dir), (std::set<std::string>{"resm01.ree"}));
}

// The folder of the base name must be searched for stale files; one that cannot be (here a
// link to itself) stops the preparation.
TEST(PrepareResultFiles, FolderThatCannotBeSearchedStopsThePreparation) {
    ScratchDir dir;
    // A relative link named "loop" that points at itself, so the path through it cannot be
    // resolved.
    std::filesystem::create_symlink("loop", dir.path("loop"));
    std::string fname_out = padded(dir.path("loop/res"));
    bool failed = false;
    int name_end = 0;
    prepare_result_files(15, -3, 0, 0, -2, 2, 5, fname_out, failed, name_end);
    EXPECT_TRUE(failed);
}

TEST(PrepareResultFiles, PerOrderBaseNameTooLongEndsTheRun) {
    // With the "000" tag and ".ree", a 254-character base needs 261 characters. This stops the run
    // even without a fresh start.
    std::string fname_out = padded(std::string(254, 'a'));
    bool failed = false;
    int name_end = 0;
    const auto [status, console] =
        stopped([&] { prepare_result_files(15, 1, 0, 0, 0, 0, 1, fname_out, failed, name_end); });
    EXPECT_EQ(status, status_result_name_too_long);
    EXPECT_NE(console.find("result file name too long"), std::string::npos);
}

TEST(PrepareResultFiles, SummaryFile) {
    const std::string header5 = "parameter    order        TEE             TEM             TME             TMM\r\n";
    const std::string header6_narrow =
        "parameter    order    REE         REM         RME         RMM         TEE         TEM         TME         TMM\r\n";
    struct Case {
        const char* what;
        int i_out, i_eff, i_format;
        std::optional<std::string> before;
        std::string after;
    };
    // A negative mode truncates the file and writes the header. A non-negative one writes the
    // header only into a new file. Modes or quantities without a header leave the file empty, but
    // the file is still created.
    const Case cases[] = {
        {"fresh start over an existing file", -5, 0, 3, "old\r\n", header5},
        {"existing file kept, no second header", 5, 0, 3, "old\r\n", "old\r\n"},
        {"new file", 5, 2, -4, std::nullopt, header5},
        {"mode 0 has the header of mode 6", 0, 1, 4, std::nullopt, header6_narrow},
        {"mode 0 keeps an existing file", 0, 1, 4, "old\r\n", "old\r\n"},
        {"no header for a quantity of 9", 4, 9, 1, std::nullopt, ""},
        {"no header for a mode of 7", 7, 0, 1, std::nullopt, ""},
        {"fresh start, mode -7", -7, 0, 1, "old\r\n", ""},
        {"fresh start, most negative mode", INT_MIN, 0, 1, "old\r\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        if (c.before) dir.put("sum.txt", *c.before);
        std::string fname_out = padded(dir.path("sum.txt"));
        const std::string before_call = fname_out;
        bool failed = true;
        // In the summary layout, name_end and the buffer must come back unchanged. The sentinel 42
        // makes any write to name_end visible.
        int name_end = 42;
        prepare_result_files(15, c.i_out, c.i_eff, c.i_format, -1, 1, 3, fname_out, failed, name_end);
        EXPECT_FALSE(failed);
        EXPECT_EQ(name_end, 42);
        EXPECT_EQ(fname_out, before_call);
        EXPECT_EQ(dir.slurp("sum.txt"), c.after);
        // No file other than the summary may be created.
        EXPECT_EQ(files_in(dir), std::set<std::string>{"sum.txt"});
    }
}

TEST(PrepareResultFiles, SummaryFileThatCannotBeOpened) {
    ScratchDir dir;
    // The parent folder does not exist, so the summary file cannot be opened and failed must be
    // set.
    std::string fname_out = padded(dir.path("missing_dir/sum.txt"));
    bool failed = false;
    int name_end = 0;
    prepare_result_files(15, 6, 0, 1, -1, 1, 3, fname_out, failed, name_end);
    EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace vexint
