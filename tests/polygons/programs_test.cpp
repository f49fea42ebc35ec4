// flatpoly, gouraud and gouraudclip end to end: the whole dump (video memory and DAC)
// after N triangles, one triangle per kbhit. The hashes were checked against the
// independent model in reference.py (the polygons_reference_* tests compare the bytes).
#include <gtest/gtest.h>

#include <string>

#include "support.h"

namespace {

TEST(PolygonPrograms, DumpsAfterNTriangles) {
    struct Case {
        const char* program;
        int triangles;
        const char* hash;
    };
    const Case cases[] = {
        {"flatpoly", 1, "47206350efa6ffbb"},       {"flatpoly", 100, "bf38148b5bfb5996"},
        {"flatpoly", 5000, "601b915cd92f7709"},    {"gouraud", 1, "cd02641fb7c52b86"},
        {"gouraud", 100, "3534cbe2a3be39f4"},      {"gouraud", 5000, "fea361f8983ba970"},
        {"gouraudclip", 1, "d1f2fc45fc5f0fc9"},    {"gouraudclip", 100, "e24197b38a160a70"},
        {"gouraudclip", 5000, "866007292a038d70"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        auto r =
            testsupport::run(c.program, {"--headless", "--keys", std::to_string(c.triangles), "--dump", dir.file("d")});
        ASSERT_EQ(r.status, 0) << c.program << ": " << r.err;
        auto bytes = testsupport::read_file(dir.file("d"));
        ASSERT_EQ(bytes.size(), 64768u) << c.program;
        EXPECT_EQ(testsupport::fnv1a(bytes), c.hash) << c.program << " after " << c.triangles;
    }
}

}  // namespace
