// Stack-file text for the tests that run the built program: numbers, materials and layer
// entries written as a user writes them.
#pragma once

#include <charconv>
#include <complex>
#include <string>
#include <vector>

namespace vexint::stack_text {

// Shortest text that reads back as the same double.
inline std::string num(double v) {
    char buf[32];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}

// Material description with the refractive index n + ik given directly.
inline std::string direct(std::complex<double> n) { return "0\n(" + num(n.real()) + "," + num(n.imag()) + ")\n"; }

inline std::string homogeneous(std::complex<double> n, double d) { return "1\n" + direct(n) + num(d) + "\n"; }

struct Segment {
    std::complex<double> n;
    double right;  // right boundary within the period
};

inline std::string lamellar(const std::vector<Segment>& segments, double d) {
    std::string s = "4\n" + std::to_string(segments.size()) + "\n";
    for (const auto& seg : segments) s += direct(seg.n) + num(seg.right) + "\n";
    return s + num(d) + "\n";
}

}  // namespace vexint::stack_text
