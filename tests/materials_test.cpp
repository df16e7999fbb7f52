#include "driver/materials.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "driver/files.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

struct FormulaCase {
    const char* what;
    int model;
    std::array<double, 5> coef;
    double lambda;
    double n;
    double k;
    double tol;
};

// Values worked by hand from the coefficients.
const FormulaCase formula_cases[] = {
    // (lambda - D) = 0 gives x = 0, u = 0.
    {"formula 2 at lambda = D", 2, {1.5, 2.0, 4.0, 0.55, 0}, 0.55, 1.5, 0.0, 0.0},
    // n^2 terms: 1.45 + 0.01 / 0.25 + 0.0001 / 0.0625.
    {"Cauchy", 3, {1.45, 0.01, 0.0001, 0, 0}, 0.5, 1.4916, 0.0, 1e-15},
    {"Cauchy with B = C = 0", 3, {1.7, 0.0, 0.0, 0, 0}, 0.63, 1.7, 0.0, 0.0},
    // B = 0: n = sqrt(1 + A); k = C / (D n L + E / L + 1 / L^3) = 0.23 / (1.5 + 2 + 8).
    {"formula 6, no pole", 6, {1.25, 0.0, 0.23, 2.0, 1.0}, 0.5, 1.5, 0.02, 1e-15},
    // 1 + B / L^2 = 0.75, n = sqrt(1 + 4); k = 0.8 / 8.
    {"formula 6 with pole", 6, {3.0, -0.0625, 0.8, 0.0, 0.0}, 0.5, std::sqrt(5.0), 0.1, 1e-15},
};

TEST(DispersionFormulas, MatchHandValues) {
    for (const auto& c : formula_cases) {
        const auto idx = dispersion_index(c.model, c.coef, c.lambda);
        ASSERT_TRUE(idx.has_value()) << c.what;
        EXPECT_NEAR(idx->real(), c.n, c.tol) << c.what;
        EXPECT_NEAR(idx->imag(), c.k, c.tol) << c.what;
    }
}

TEST(DispersionFormulas, ShiftedPoleUsesSinglePrecisionFactor) {
    // x = 400 * 0.001 would give u = 0.2 and n = 0.2 (4 * 0.2 + 2) + 1.5 = 2.06 exactly; the
    // single-precision 0.001 is larger by 4.75e-11, so x grows by 1.9e-8, u by 1.9e-8 / 2.0^2
    // and n by (2 C u + B) du = 3.6 * 4.75e-9.
    const auto idx = dispersion_index(2, {1.5, 2.0, 4.0, -399.5, 0}, 0.5);
    ASSERT_TRUE(idx.has_value());
    EXPECT_NEAR(idx->real() - 2.06, 3.6 * 1.9e-8 / 4.0, 1e-11);
    EXPECT_EQ(idx->imag(), 0.0);
}

TEST(DispersionFormulas, DrudeIndexSquaresToPermittivity) {
    // eps' = A - C^2 L^2 / (B^2 (L^2 + C^2)), eps'' = C L^3 / (B^2 (L^2 + C^2)).
    const double a = 1.0, b = 2.0, c = 3.0;
    for (double l : {0.25, 0.5, 1.0, 3.0}) {
        const double den = b * b * (l * l + c * c);
        const double eps_re = a - c * c * l * l / den;
        const double eps_im = c * l * l * l / den;
        const auto idx = dispersion_index(4, {a, b, c, 0, 0}, l);
        ASSERT_TRUE(idx.has_value());
        EXPECT_GE(idx->real(), 0.0);
        EXPECT_GE(idx->imag(), 0.0);
        const cplx sq = *idx * *idx;
        EXPECT_NEAR(sq.real(), eps_re, 1e-14) << l;
        // k comes from m - eps', which cancels when eps'' is small: relative accuracy only.
        EXPECT_NEAR(sq.imag(), eps_im, 1e-10 * eps_im) << l;
    }
}

TEST(DispersionFormulas, NoIndexFromModelFiveOrDirectTypes) {
    for (int model : {5, 0, 1, 7, -3})
        EXPECT_FALSE(dispersion_index(model, {1, 2, 3, 4, 5}, 0.5).has_value()) << model;
}

TEST(TableInterpolation, MidpointIsMeanOfRows) {
    const cplx i0(1.4, 0.02), i1(1.6, 0.06);
    const cplx mid = interpolate_rows(0.55, 0.5, i0, 0.6, i1);
    EXPECT_NEAR(mid.real(), 1.5, 4e-16);
    EXPECT_NEAR(mid.imag(), 0.04, 4e-17);
    // A quarter of the way.
    const cplx q = interpolate_rows(0.525, 0.5, i0, 0.6, i1);
    EXPECT_NEAR(q.real(), 1.45, 1e-15);
    EXPECT_NEAR(q.imag(), 0.03, 1e-16);
}

// Material descriptions and tables in a scratch directory.
class MaterialFiles : public ::testing::Test {
protected:
    std::string put(const std::string& name, const std::string& text) { return dir_.put(name, text); }
    // A model-1 description naming `name` in the test directory; the path holds slashes, which
    // end an unquoted text.
    std::string quoted(const std::string& name) { return "1\n'" + dir_.path(name) + "'\n"; }
    Reader description(const std::string& text) { return open_input_or_fatal(16, put("material", text), OpenMode::existing); }

    struct Evaluated {
        cplx index;
        bool read_failed, k_negative, no_index;
    };
    // Evaluates the description `text` at `lambda`; the index starts as a marker value.
    Evaluated evaluate(const std::string& text, double lambda) {
        Reader r = description(text);
        Evaluated e{marker, true, true, true};
        material_index(e.index, lambda, r, e.read_failed, e.k_negative, e.no_index);
        return e;
    }

    static constexpr cplx marker{-7.0, -7.0};
    ScratchDir dir_;
};

TEST_F(MaterialFiles, TableLookup) {
    put("t.nk", "Test table 1\n3\n500 1.4 0.02\n600 1.6 -0.06\n700 1.8 0.1\n");
    const std::string name = quoted("t.nk");
    struct Case {
        double lambda;
        double n, k, tol;
    };
    const Case cases[] = {
        {0.55, 1.5, 0.04, 4e-16},  // mean of two rows
        {0.5, 1.4, 0.02, 0.0},     // first row exactly
        {0.6, 1.6, 0.06, 0.0},     // a row exactly, its k taken as |k|
        {0.65, 1.7, 0.08, 4e-16},
        {0.7, 1.8, 0.1, 0.0},  // last row exactly
    };
    for (const auto& c : cases) {
        const auto e = evaluate(name, c.lambda);
        EXPECT_FALSE(e.read_failed || e.k_negative || e.no_index) << c.lambda;
        EXPECT_NEAR(e.index.real(), c.n, c.tol) << c.lambda;
        EXPECT_NEAR(e.index.imag(), c.k, c.tol) << c.lambda;
    }
    // Outside the rows: no index, no failure, the caller's value untouched.
    for (double lambda : {0.45, 0.75}) {
        const auto e = evaluate(name, lambda);
        EXPECT_TRUE(e.no_index) << lambda;
        EXPECT_FALSE(e.read_failed || e.k_negative) << lambda;
        EXPECT_EQ(e.index, marker) << lambda;
    }
}

TEST_F(MaterialFiles, TableRowsAfterTheStoppingRowAreNotRead) {
    put("t.nk", "title\n4\n500 1.4 0\n600 1.6 0\nnot a row\n");
    const auto e = evaluate(quoted("t.nk"), 0.55);
    EXPECT_FALSE(e.read_failed || e.no_index);
    EXPECT_NEAR(e.index.real(), 1.5, 4e-16);
    // The same table read past its broken row fails.
    EXPECT_TRUE(evaluate(quoted("t.nk"), 0.65).read_failed);
}

TEST_F(MaterialFiles, TableFailures) {
    put("count.nk", "title\nthree\n");
    put("row.nk", "title\n2\n500 1.4 x\n");
    put("empty.nk", "title\n0\n");
    const auto missing = evaluate("1\nno_such_table.nk\n", 0.55);
    EXPECT_TRUE(missing.read_failed);
    EXPECT_EQ(missing.index, marker);
    EXPECT_TRUE(evaluate(quoted("count.nk"), 0.55).read_failed);
    EXPECT_TRUE(evaluate(quoted("row.nk"), 0.55).read_failed);
    const auto empty = evaluate(quoted("empty.nk"), 0.55);
    EXPECT_TRUE(empty.no_index);
    EXPECT_FALSE(empty.read_failed);
}

TEST_F(MaterialFiles, TableEndingBeforeItsRowsEndsTheRun) {
    put("short.nk", "title\n3\n500 1.4 0\n");
    Reader r = description(quoted("short.nk"));
    cplx index;
    bool f, k, n;
    const auto [status, console] = stopped([&] { material_index(index, 0.55, r, f, k, n); });
    EXPECT_EQ(status, 24);
    EXPECT_NE(console.find("short.nk"), std::string::npos) << console;
}

TEST_F(MaterialFiles, DirectIndexAndFormulas) {
    struct Case {
        const char* text;
        cplx index;
        bool k_negative, no_index, read_failed;
    };
    const Case cases[] = {
        {"0\n(1.5, 0.01)\n", {1.5, 0.01}, false, false, false},
        {"9\n(2.0,0.5)  comment\n", {2.0, 0.5}, false, false, false},
        {"-1\n(1.5,-0.1)\n", {1.5, -0.1}, true, false, false},
        {"0\n(1.5,0)\n", {1.5, 0.0}, false, false, false},
        {"0\n(1.5,-0)\n", {1.5, 0.0}, false, false, false},
        {"3\n1.45\n0.01\n0.0001\n", {1.4916, 0.0}, false, false, false},  // at lambda 0.5
        {"6\n1.25\n0\n0.23\n2\n1\n", {1.5, 0.02}, false, false, false},
        {"5\n1\n2\n3\n4\n", marker, false, true, false},
        {"4\n1\n0\n0\n", marker, false, true, false},  // B = 0: 0/0 in the formula
        {"x\n", marker, false, false, true},
        {"0\n1.5\n", marker, false, false, true},
        {"2\n1\n2\nx\n4\n", marker, false, false, true},
    };
    for (const auto& c : cases) {
        const auto e = evaluate(c.text, 0.5);
        EXPECT_NEAR(e.index.real(), c.index.real(), 1e-15) << c.text;
        EXPECT_NEAR(e.index.imag(), c.index.imag(), 1e-15) << c.text;
        EXPECT_EQ(e.k_negative, c.k_negative) << c.text;
        EXPECT_EQ(e.no_index, c.no_index) << c.text;
        EXPECT_EQ(e.read_failed, c.read_failed) << c.text;
    }
}

TEST_F(MaterialFiles, WrittenDescriptionsReadBack) {
    struct Case {
        int model;
        cplx direct;
        const char* table;
        std::array<double, 5> coef;
    };
    const Case cases[] = {
        {1, {}, "my tables/Si 300K.nk", {}},
        {2, {}, "", {1.5, -2.25, 3e-7, 0.1, 0}},
        {3, {}, "", {1.45, 0.01, 1e-4, 0, 0}},
        {4, {}, "", {1, 2, 3, 0, 0}},
        {5, {}, "", {1, 2, 3, 4, 0}},
        {6, {}, "", {1.25, 0.1, 0.23, 2, 1e-20}},
        {0, {1.5, -0.125}, "", {}},
        {12, {3.25, 1e-9}, "", {}},
    };
    for (const auto& c : cases) {
        const std::string path = dir_.path("written");
        {
            auto out = open_output(21, path, OpenMode::new_or_existing);
            ASSERT_TRUE(out.has_value());
            std::string table(c.table);
            table.resize(260, ' ');
            int status = 1;
            write_material_spec(*out, c.model, c.direct, table, c.coef, status);
            EXPECT_EQ(status, 0);
        }
        Reader in = open_input_or_fatal(22, path, OpenMode::existing);
        int model = -99, status = 1;
        cplx direct(-1, -1);
        std::string table(260, ' ');
        std::array<double, 5> coef{-1, -1, -1, -1, -1};
        read_material_spec(in, model, direct, table, coef, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(model, c.model);
        const int count = coefficient_count(c.model);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(coef[static_cast<std::size_t>(i)], i < count ? c.coef[static_cast<std::size_t>(i)] : -1.0)
                << c.model << " " << i;
        if (c.model == 1) {
            EXPECT_EQ(table.substr(0, table.find("  ")), c.table);
        } else if (count == 0) {
            EXPECT_EQ(direct, c.direct);
        }
    }
    // The table name is one record between apostrophes.
    auto out = open_output(21, dir_.path("written"), OpenMode::new_or_existing);
    ASSERT_TRUE(out.has_value());
    int status = 1;
    write_material_spec(*out, 1, {}, "a b.nk  ignored", {}, status);
    out->close();
    const std::string all = dir_.slurp("written");
    EXPECT_EQ(all.substr(all.find("\r\n") + 2), "'a b.nk'\r\n");
}

}  // namespace
}  // namespace vexint
