// The matter around a relief: its own medium must reach 1.5 times the profile's depth below the
// plane and 1.5 times its height above it before a grating layer, another relief's corrugation
// or another medium; the half-spaces reach without end.
#include "driver/relief_clearance.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/test_support.hpp"

namespace vexint {
namespace {

// Complex medium values; lossy shares glass's real part but counts as a different medium, as the
// case for an absorbing twin below expects.
const cplx glass(2.25, 0.0), air(1.0, 0.0), film(4.0, 0.0), lossy(2.25, 0.3);

using Walk = std::function<void(ReliefClearance&)>;

// A case walks a stack upwards from the substrate given to the constructor. accepted means no
// RunStop is thrown.
struct Case {
    const char* what;
    cplx substrate;
    Walk walk;  // the entries, then the superstrate
    bool accepted;
};

TEST(ReliefClearance, AcceptsOnlyReliefsInsideTheirOwnMedia) {
    const Case cases[] = {
        {"cosine between the half-spaces", glass,
         [](ReliefClearance& c) {
             // The arguments are medium below, medium above, depth below the plane and height
             // above it, so each case needs 1.5 x 0.1 = 0.15 of clearance on both sides.
             c.relief(glass, air, 0.1, 0.1);
             c.superstrate(air);
         },
         true},
        {"cosine on a film of its medium, 1.5 deep", film,
         [](ReliefClearance& c) {
             // Glass on a film substrate is exactly 0.15 thick, which lies on the threshold and is
             // still accepted.
             c.homogeneous(glass, 0.15);
             c.relief(glass, air, 0.1, 0.1);
             c.superstrate(air);
         },
         true},
        {"the same film a little thinner", film,
         [](ReliefClearance& c) {
             // At 0.149, just under 0.15, the case is refused.
             c.homogeneous(glass, 0.149);
             c.relief(glass, air, 0.1, 0.1);
             c.superstrate(air);
         },
         false},
        {"film built of two layers of its medium", film,
         [](ReliefClearance& c) {
             // 0.1 + 0.05 of glass adds up to the 0.15 required, so adjacent layers of one medium
             // count as one stretch.
             c.homogeneous(glass, 0.1);
             c.homogeneous(glass, 0.05);
             c.relief(glass, air, 0.1, 0.1);
             c.superstrate(air);
         },
         true},
        {"another medium right below", film,
         [](ReliefClearance& c) {
             // The film substrate meets the glass relief directly, with no glass below the plane.
             c.relief(glass, air, 0.1, 0.1);
             c.superstrate(air);
         },
         false},
        {"an absorbing twin of the medium below", lossy,
         [](ReliefClearance& c) {
             c.relief(glass, air, 0.1, 0.1);
             c.superstrate(air);
         },
         false},
        {"another medium right above", glass,
         [](ReliefClearance& c) {
             c.relief(glass, air, 0.1, 0.1);
             c.superstrate(film);
         },
         false},
        {"another medium above beyond 1.5 heights", glass,
         [](ReliefClearance& c) {
             // 0.15 of air meets the height clearance before the film superstrate begins.
             c.relief(glass, air, 0.1, 0.1);
             c.homogeneous(air, 0.15);
             c.superstrate(film);
         },
         true},
        {"a grating right above", glass,
         [](ReliefClearance& c) {
             c.relief(glass, air, 0.1, 0.1);
             // A grating layer directly above has no buffer at all.
             c.grating();
             c.superstrate(air);
         },
         false},
        {"a grating above a buffer of 1.5 heights", glass,
         [](ReliefClearance& c) {
             c.relief(glass, air, 0.1, 0.1);
             c.homogeneous(air, 0.15);
             c.grating();
             c.superstrate(air);
         },
         true},
        {"a grating above a buffer of another medium", glass,
         [](ReliefClearance& c) {
             c.relief(glass, air, 0.1, 0.1);
             // The buffer is not air, the relief's medium above, so its thickness of 0.5 does not
             // count.
             c.homogeneous(film, 0.5);
             c.grating();
             c.superstrate(air);
         },
         false},
        {"a grating right below", glass,
         [](ReliefClearance& c) {
             c.grating();
             c.relief(glass, air, 0.1, 0.1);
             c.superstrate(air);
         },
         false},
        {"a profile above its plane on a grating", glass,
         [](ReliefClearance& c) {
             // A depth of 0 needs no clearance below, so the grating may touch the plane.
             c.grating();
             c.relief(film, air, 0.0, 0.1);
             c.superstrate(air);
         },
         true},
        {"a profile below its plane under another medium", glass,
         [](ReliefClearance& c) {
             // A height of 0 lets another medium start right at the plane.
             c.relief(glass, air, 0.1, 0.0);
             c.superstrate(film);
         },
         true},
        {"an empty layer changes nothing", glass,
         [](ReliefClearance& c) {
             c.relief(glass, air, 0.1, 0.1);
             // A layer of zero thickness is skipped, so the air above the relief still reaches the
             // superstrate.
             c.homogeneous(film, 0.0);
             c.superstrate(air);
         },
         true},
        // two reliefs: the medium between them must hold both clearances beyond the other's corrugation
        {"two reliefs 2.5 amplitudes apart", glass,
         [](ReliefClearance& c) {
             // 0.25 = 0.15 of clearance plus the neighbour's 0.1 of corrugation, seen from either
             // relief; 0.24 is too little.
             c.relief(glass, air, 0.1, 0.1);
             c.homogeneous(air, 0.25);
             c.relief(air, glass, 0.1, 0.1);
             c.superstrate(glass);
         },
         true},
        {"two reliefs 2.4 amplitudes apart", glass,
         [](ReliefClearance& c) {
             c.relief(glass, air, 0.1, 0.1);
             c.homogeneous(air, 0.24);
             c.relief(air, glass, 0.1, 0.1);
             c.superstrate(glass);
         },
         false},
        {"a flat-bottomed relief on a crest", glass,
         [](ReliefClearance& c) {
             // The second relief sits at the first one's crest plane, with no air between them.
             c.relief(glass, air, 0.0, 0.1);
             c.relief(air, glass, 0.0, 0.1);
             c.superstrate(glass);
         },
         false},
        {"a relief under the crests of the one below", glass,
         [](ReliefClearance& c) {
             c.relief(glass, air, 0.1, 0.1);
             c.homogeneous(air, 0.05);
             // The upper relief has zero extent, but the lower one still needs 0.15 of air above
             // it and gets only 0.05.
             c.relief(air, glass, 0.0, 0.0);
             c.superstrate(glass);
         },
         false},
    };
    for (const Case& c : cases) {
        // Stdout is captured, so the error message the walk prints can be checked.
        testing::internal::CaptureStdout();
        int status = 0;
        try {
            // The walk is built and run inside the try, so a refusal at any entry is caught as a
            // RunStop carrying its status.
            ReliefClearance walk(c.substrate);
            c.walk(walk);
        } catch (const RunStop& stop) {
            status = stop.status;
        }
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.accepted) {
            EXPECT_EQ(status, 0) << c.what << ": " << out;
        } else {
            // A refusal must carry the clearance status and print the message, with its leading
            // blank.
            EXPECT_EQ(status, status_relief_clearance) << c.what;
            EXPECT_NE(out.find(" Error: relief media must reach 1.5 x its depth on both sides (stack/RF)"),
                      std::string::npos)
                << c.what << ": " << out;
        }
    }
}

}  // namespace
}  // namespace vexint
