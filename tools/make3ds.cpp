// facetlab-make3ds: writes closed, consistently wound sample meshes as 3DS files.
//   facetlab-make3ds torusknot OUT   the bundled sample: a (2, 3) torus knot tube, 8000 faces
//   facetlab-make3ds cube OUT        a cube, 8 vertices and 12 faces
//   facetlab-make3ds sphere N OUT    a latitude-longitude sphere of N slices (3..90)
// Faces are wound counter-clockwise seen from outside, so (b - a) x (c - b) points outwards.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "chunk_writer.h"

using chunk3ds::FileFace;
using chunk3ds::FileVertex;
using chunk3ds::MapCoord;
using chunk3ds::MeshObject;

namespace {

constexpr double Pi = std::numbers::pi;

struct Vec {
    double x, y, z;
};

Vec add(Vec a, Vec b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
Vec scale(Vec a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
Vec cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
Vec unit(Vec a) {
    return scale(a, 1.0 / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z));
}

// The reader turns file axes into x = file y, y = file z, z = file x; writing a point (x, y, z)
// as file (z, x, y) makes it come back as (x, y, z). Both are rotations, so winding is kept.
FileVertex toFile(Vec p) {
    return {float(p.z), float(p.x), float(p.y)};
}

// A grid of rings x segments vertices closed in both directions (a tube), two triangles per
// cell. Vertex (i, j) is i * segments + j. The triangles face outwards when the step from j to
// j + 1, crossed with the step from i to i + 1, points outwards.
void addClosedGrid(MeshObject& mesh, int rings, int segments) {
    auto at = [&](int i, int j) { return static_cast<uint16_t>((i % rings) * segments + (j % segments)); };
    for (int i = 0; i < rings; ++i) {
        for (int j = 0; j < segments; ++j) {
            mesh.faces.push_back({at(i, j), at(i, j + 1), at(i + 1, j + 1), 0x0007});
            mesh.faces.push_back({at(i, j), at(i + 1, j + 1), at(i + 1, j), 0x0007});
        }
    }
}

// The (p = 2, q = 3) torus knot in the x-y plane, a tube of 200 rings of 20 vertices around it.
MeshObject torusKnot() {
    constexpr int Rings = 200;
    constexpr int Segments = 20;
    constexpr double Tube = 0.5;
    auto curve = [](double t) {
        const double r = 2.0 + std::cos(3.0 * t);
        return Vec{r * std::cos(2.0 * t), r * std::sin(2.0 * t), -std::sin(3.0 * t)};
    };
    auto tangent = [](double t) {
        const double r = 2.0 + std::cos(3.0 * t);
        const double dr = -3.0 * std::sin(3.0 * t);
        return Vec{dr * std::cos(2.0 * t) - 2.0 * r * std::sin(2.0 * t),
                   dr * std::sin(2.0 * t) + 2.0 * r * std::cos(2.0 * t), -3.0 * std::cos(3.0 * t)};
    };
    MeshObject mesh;
    mesh.name = "torusknot";
    mesh.smoothing = true;
    for (int i = 0; i < Rings; ++i) {
        const double t = 2.0 * Pi * i / Rings;
        const Vec c = curve(t);
        const Vec tan = unit(tangent(t));
        // A frame around the tangent, referred to the direction from the knot's centre; the
        // curve is periodic, so the frame closes up with the first ring.
        const Vec b = unit(cross(tan, c));
        const Vec n = cross(b, tan);
        for (int j = 0; j < Segments; ++j) {
            const double a = 2.0 * Pi * j / Segments;
            const Vec out = add(scale(n, std::cos(a)), scale(b, std::sin(a)));
            mesh.vertices.push_back(toFile(add(c, scale(out, Tube))));
            mesh.mapping.push_back({float(i) / Rings, float(j) / Segments});
        }
    }
    addClosedGrid(mesh, Rings, Segments);
    return mesh;
}

MeshObject cube() {
    MeshObject mesh;
    mesh.name = "cube";
    for (int k = 0; k < 8; ++k)
        mesh.vertices.push_back(toFile({k & 1 ? 1.0 : -1.0, k & 2 ? 1.0 : -1.0, k & 4 ? 1.0 : -1.0}));
    // Each side as four corners counter-clockwise seen from outside.
    const uint16_t sides[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                  {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& s : sides) {
        mesh.faces.push_back({s[0], s[1], s[2], 0});
        mesh.faces.push_back({s[0], s[2], s[3], 0});
    }
    return mesh;
}

// A model at the reader's capacities, 8333 vertices and 8333 faces: a tube of 13 rings of 641
// vertices (13 x 641 = 8333) with the first 8333 of its triangles, for start-up timings.
MeshObject capacity() {
    constexpr int Rings = 13;
    constexpr int Segments = 641;
    MeshObject mesh;
    mesh.name = "capacity";
    for (int i = 0; i < Rings; ++i) {
        for (int j = 0; j < Segments; ++j) {
            const double a = 2.0 * Pi * j / Segments;
            const double b = 2.0 * Pi * i / Rings;
            const double r = 2.0 + 0.5 * std::cos(b);
            mesh.vertices.push_back(toFile({r * std::cos(a), 0.5 * std::sin(b), r * std::sin(a)}));
        }
    }
    addClosedGrid(mesh, Rings, Segments);
    mesh.faces.resize(Rings * Segments);
    return mesh;
}

// Poles at -y and +y, slices around the y axis and slices / 2 (at least 2) stacks.
MeshObject sphere(int slices) {
    const int stacks = std::max(2, slices / 2);
    MeshObject mesh;
    mesh.name = "sphere";
    auto ring = [&](int k, int j) { return static_cast<uint16_t>(1 + (k - 1) * slices + j % slices); };
    const auto north = static_cast<uint16_t>(1 + (stacks - 1) * slices);
    mesh.vertices.push_back(toFile({0, -1, 0}));
    for (int k = 1; k < stacks; ++k) {
        const double phi = -Pi / 2 + Pi * k / stacks;
        for (int j = 0; j < slices; ++j) {
            const double theta = 2.0 * Pi * j / slices;
            mesh.vertices.push_back(
                toFile({std::cos(phi) * std::sin(theta), std::sin(phi), std::cos(phi) * std::cos(theta)}));
        }
    }
    mesh.vertices.push_back(toFile({0, 1, 0}));
    for (int j = 0; j < slices; ++j) {
        mesh.faces.push_back({0, ring(1, j + 1), ring(1, j), 0});
        for (int k = 1; k + 1 < stacks; ++k) {
            mesh.faces.push_back({ring(k, j), ring(k, j + 1), ring(k + 1, j + 1), 0});
            mesh.faces.push_back({ring(k, j), ring(k + 1, j + 1), ring(k + 1, j), 0});
        }
        mesh.faces.push_back({ring(stacks - 1, j), ring(stacks - 1, j + 1), north, 0});
    }
    return mesh;
}

// The usage line: on standard output with status 0 when asked for (-h, --help), on standard error
// with status 2 after a usage error.
int usage(const char* program, std::FILE* out = stderr) {
    std::fprintf(out, "usage: %s torusknot OUT | cube OUT | capacity OUT | sphere N OUT  (N from 3 to 90)\n", program);
    return out == stderr ? 2 : 0;
}

} // namespace

int main(int argc, char** argv) {
    const char* program = argc > 0 ? argv[0] : "facetlab-make3ds";
    MeshObject mesh;
    const char* out = nullptr;
    if (argc == 2 && (std::strcmp(argv[1], "-h") == 0 || std::strcmp(argv[1], "--help") == 0))
        return usage(program, stdout);
    if (argc == 3 && std::strcmp(argv[1], "torusknot") == 0) {
        mesh = torusKnot();
        out = argv[2];
    } else if (argc == 3 && std::strcmp(argv[1], "capacity") == 0) {
        mesh = capacity();
        out = argv[2];
    } else if (argc == 3 && std::strcmp(argv[1], "cube") == 0) {
        mesh = cube();
        out = argv[2];
    } else if (argc == 4 && std::strcmp(argv[1], "sphere") == 0) {
        char* end = nullptr;
        const long slices = std::strtol(argv[2], &end, 10);
        if (end == argv[2] || *end != '\0' || slices < 3 || slices > 90) return usage(program);
        mesh = sphere(static_cast<int>(slices));
        out = argv[3];
    } else {
        return usage(program);
    }

    const std::vector<uint8_t> bytes = chunk3ds::writeModelFile({mesh});
    std::FILE* file = std::fopen(out, "wb");
    if (file == nullptr) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, out);
        return 1;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "%s: cannot write %s\n", program, out);
        return 1;
    }
    return 0;
}
