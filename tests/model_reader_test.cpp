/*
 * Builds 3DS files in memory with ChunkWriter, reads them with read3dsMesh and checks the mesh
 * arrays and the status that come back. The reader takes its input from the global ModelFile and
 * leaves its output in global arrays and counts, so the fixture fills these with marker values
 * first, and tests with several cases call SetUp again where stale results could hide an error.
 * Several tests give the expected mesh as the very MeshObjects they wrote, which expectMesh turns
 * and renumbers itself. The tests go from sound files through cut and contradictory ones to
 * refused models and the wording of the refusals.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "model/mesh.h"
#include "tools/chunk_writer.h"

using namespace chunk3ds;

namespace {

// Distinct, exactly representable coordinates for vertex i of a fixture.
FileVertex fileVertex(int i) {
    return {float(i), float(i) + 0.5f, -float(i)};
}
// The same vertex after the axis turn x = file y, y = file z, z = file x.
Vector3f turnedVertex(int i) {
    // Vertex 2 is (2, 2.5, -2) in the file and (2.5, -2, 2) here. From vertex 1 on the three
    // values differ, so two swapped axes cannot pass unnoticed.
    return {float(i) + 0.5f, -float(i), float(i)};
}

// The coordinates depend on nothing but the vertex number, which lets a test predict them with
// turnedVertex. Face indices are not checked, so a test can pass bad ones on purpose.
MeshObject meshObject(const std::string& name, int vertices, std::vector<FileFace> faces) {
    MeshObject object;
    object.name = name;
    for (int i = 0; i < vertices; ++i) object.vertices.push_back(fileVertex(i));
    object.faces = std::move(faces);
    return object;
}

// A closed tetrahedron, and a lone triangle, as the two objects of the small fixture files.
MeshObject tetrahedron() {
    // The fourth number of a face is its flags word, which the reader must drop. It differs from
    // face to face here, so a flag taken for an index would show.
    return meshObject("tetra", 4, {{0, 1, 2, 0}, {0, 3, 1, 1}, {1, 3, 2, 2}, {2, 3, 0, 3}});
}
MeshObject triangle() {
    return meshObject("tri", 3, {{2, 1, 0, 0x8000}});
}

// Reads the first four bytes of a face slot as one word. The slot to ask for is the one just after
// the last face, so it equals FaceCount. The copy through memcpy avoids reading the face through a
// pointer of another type.
uint32_t terminatorAt(int slot) {
    uint32_t word = 0;
    std::memcpy(&word, &FaceList[slot], sizeof word);
    return word;
}

// Ends every chunk still open, so that their lengths reach exactly to the end of the bytes.
std::vector<uint8_t> closeAll(ChunkWriter& w) {
    while (!w.openChunks.empty()) w.end();
    // The bytes are moved out, which leaves the writer empty; a test must be done with it by now.
    return std::move(w.bytes);
}

class ModelReader : public ::testing::Test {
  protected:
    std::vector<uint8_t> file;

    void SetUp() override {
        // Values that no test expects: a reader that forgot to store the counts, or to write the
        // terminator over the 0x55 bytes, would fail instead of passing on zeros or on the
        // previous case's result. The test framework calls SetUp once per test, so loops over
        // cases call it themselves.
        VertexCount = 0xBEEF;
        FaceCount = 0xBEEF;
        std::memset(FaceList, 0x55, sizeof FaceList);
        std::memset(ModelVertices, 0, sizeof ModelVertices);
    }
    // ModelFile points into this fixture; nothing may free it later.
    void TearDown() override { ModelFile = {nullptr, 0}; }

    // The bytes are copied into a block of exactly their size, so that the sanitizers catch
    // any read past the end of the file.
    MeshReadResult read(const std::vector<uint8_t>& bytes) {
        // The member keeps the block alive while ModelFile points to it. Assigning a shorter file
        // keeps the capacity of a longer one before it, so without the shrink a read past the end
        // could land in memory the vector still owns.
        file.assign(bytes.begin(), bytes.end());
        file.shrink_to_fit();
        ModelFile = {file.data(), static_cast<uint32_t>(file.size())};
        return read3dsMesh();
    }

    // The objects' faces with every index raised by the vertices of earlier objects, and
    // their vertices turned, in file order.
    void expectMesh(const std::vector<MeshObject>& objects) {
        // Both counters run on across the objects, since the reader puts all meshes into one
        // vertex array and one face array.
        int vertex = 0;
        int face = 0;
        for (const MeshObject& object : objects) {
            for (int i = 0; i < int(object.vertices.size()); ++i, ++vertex) {
                const FileVertex& v = object.vertices[i];
                // Exact comparison is right for these floats, because the turn moves the values
                // about without any arithmetic.
                EXPECT_EQ(ModelVertices[vertex].x, v.y) << "vertex " << vertex;
                EXPECT_EQ(ModelVertices[vertex].y, v.z) << "vertex " << vertex;
                EXPECT_EQ(ModelVertices[vertex].z, v.x) << "vertex " << vertex;
            }
            // The loop above has already moved past this object's vertices, so its own are taken
            // off again. For a triangle after a tetrahedron that is 7 - 3 = 4, and its face 2, 1,
            // 0 is expected as 6, 5, 4.
            const int base = vertex - int(object.vertices.size());
            for (const FileFace& f : object.faces) {
                EXPECT_EQ(FaceList[face].a, f.a + base) << "face " << face;
                EXPECT_EQ(FaceList[face].b, f.b + base) << "face " << face;
                EXPECT_EQ(FaceList[face].c, f.c + base) << "face " << face;
                ++face;
            }
        }
        // With an empty list of objects these three checks ask for zero counts and a terminator in
        // slot 0, the same as expectEmptyMesh.
        EXPECT_EQ(VertexCount, vertex);
        EXPECT_EQ(FaceCount, face);
        EXPECT_EQ(terminatorAt(face), 0xFFFFFFFFu);
    }

    void expectEmptyMesh() {
        EXPECT_EQ(VertexCount, 0);
        EXPECT_EQ(FaceCount, 0);
        EXPECT_EQ(terminatorAt(0), 0xFFFFFFFFu);
    }
};

TEST_F(ModelReader, OneObjectKeepsItsIndicesAndDropsTheFlags) {
    // A face takes four words in the file. If the flags were not stepped over, the second face
    // would begin with the first one's flags and read 0, 3, 2 instead of 3, 2, 1.
    const MeshObject object = meshObject("one", 4, {{0, 1, 2, 0}, {3, 2, 1, 0x0007}, {1, 0, 3, 0xFFFF}});
    EXPECT_EQ(read(writeModelFile({object})).status, MeshStatus::Ok);
    EXPECT_EQ(VertexCount, 4);
    EXPECT_EQ(FaceCount, 3);
    const uint16_t expected[3][3] = {{0, 1, 2}, {3, 2, 1}, {1, 0, 3}};
    for (int f = 0; f < 3; ++f) {
        EXPECT_EQ(FaceList[f].a, expected[f][0]);
        EXPECT_EQ(FaceList[f].b, expected[f][1]);
        EXPECT_EQ(FaceList[f].c, expected[f][2]);
    }
    EXPECT_EQ(terminatorAt(3), 0xFFFFFFFFu);
}

TEST_F(ModelReader, LaterObjectsAreRenumberedAfterEarlierVertices) {
    const MeshObject first = meshObject("first", 8, {{0, 1, 2, 0}, {7, 6, 5, 0}});
    // Its indices rise by the 8 vertices of the first object, so 5, 4, 3 become 13, 12, 11. Vertex
    // 13 is the last of the 14, which puts the top of the range to the test as well.
    const MeshObject second = meshObject("second", 6, {{0, 1, 2, 0}, {5, 4, 3, 0}});
    read(writeModelFile({first, second}));
    EXPECT_EQ(VertexCount, 14);
    EXPECT_EQ(FaceCount, 4);
    EXPECT_EQ(FaceList[2].a, 8);
    EXPECT_EQ(FaceList[2].b, 9);
    EXPECT_EQ(FaceList[2].c, 10);
    EXPECT_EQ(FaceList[3].a, 13);
    EXPECT_EQ(FaceList[3].b, 12);
    EXPECT_EQ(FaceList[3].c, 11);
    EXPECT_EQ(terminatorAt(4), 0xFFFFFFFFu);
}

TEST_F(ModelReader, AxesAreTurned) {
    MeshObject object = meshObject("axes", 0, {});
    object.vertices = {{1, 2, 3}};
    read(writeModelFile({object}));
    ASSERT_EQ(VertexCount, 1);
    EXPECT_EQ(ModelVertices[0].x, 2.0f);
    EXPECT_EQ(ModelVertices[0].y, 3.0f);
    EXPECT_EQ(ModelVertices[0].z, 1.0f);
}

// Names of any length and the chunks around the lists are skipped without disturbing the walk.
TEST_F(ModelReader, NamesAndSkippedChunksDoNotDisturbTheWalk) {
    struct Case {
        const char* what;
        std::string name;
        bool mapping, localAxis, smoothing;
        std::string material;
    };
    const Case cases[] = {
        {"plain", "obj", false, false, false, ""},
        {"empty name", "", false, false, false, ""},
        {"long name", std::string(3000, 'n'), false, false, false, ""},
        {"mapping coordinates", "obj", true, false, false, ""},
        {"local axes", "obj", false, true, false, ""},
        {"smoothing groups", "obj", false, false, true, ""},
        {"material group", "obj", false, false, false, "red plastic"},
        {"everything", "", true, true, true, "red plastic"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two objects are needed: a skip that goes wrong inside the first one also shows as a
        // missing or damaged second one.
        std::vector<MeshObject> objects = {tetrahedron(), triangle()};
        for (MeshObject& object : objects) {
            object.name = c.name;
            // One mapping pair per vertex, so the extra list grows with the mesh.
            if (c.mapping)
                for (size_t i = 0; i < object.vertices.size(); ++i) object.mapping.push_back({0.25f, 0.75f});
            object.localAxis = c.localAxis;
            object.smoothing = c.smoothing;
            object.material = c.material;
        }
        EXPECT_EQ(read(writeModelFile(objects)).status, MeshStatus::Ok);
        expectMesh(objects);
    }
}

// An object without a triangle mesh makes the walk search on to the end: the meshes before it
// stay, the meshes after it are not read.
TEST_F(ModelReader, AnObjectWithoutAMeshEndsTheMesh) {
    struct Case {
        const char* sequence; // m: a mesh object, c: a camera, l: a light
        int meshesRead;
    };
    // In "mcm" the camera stands between two meshes, so the second is lost and one is read. In
    // "mml" both come before the light and both stay. The empty sequence leaves a file with its
    // opening chunks and no object.
    const Case cases[] = {{"cm", 0},  {"mcm", 1}, {"mmc", 2}, {"mml", 2},
                          {"lmm", 0}, {"mlc", 1}, {"c", 0},   {"", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sequence);
        ChunkWriter w;
        beginModelFile(w);
        std::vector<MeshObject> expected;
        int meshesWritten = 0;
        for (const char* k = c.sequence; *k; ++k) {
            if (*k == 'c') writeCameraObject(w, "camera");
            if (*k == 'l') writeLightObject(w, "light");
            if (*k == 'm') {
                // Tetrahedra and triangles alternate, so reading the wrong mesh gives other counts
                // than reading the right one.
                const MeshObject mesh = meshesWritten++ % 2 ? triangle() : tetrahedron();
                writeMeshObject(w, mesh);
                // The counter has already been raised for this mesh, so it is the mesh's number
                // from 1: with meshesRead 1 the first is expected and the second is not.
                if (meshesWritten <= c.meshesRead) expected.push_back(mesh);
            }
        }
        EXPECT_EQ(read(endModelFile(w)).status, MeshStatus::Ok);
        expectMesh(expected);
    }
}

TEST_F(ModelReader, FilesWithoutMeshesGiveOnlyTheTerminator) {
    ChunkWriter noEditor;
    noEditor.begin(MainId);
    noEditor.begin(VersionId);
    noEditor.u32(3);
    noEditor.end();
    noEditor.end();
    ChunkWriter emptyEditor;
    beginModelFile(emptyEditor);
    // In order: the main id alone, a main chunk that is nothing but its 6-byte header, a main
    // chunk holding just a version, an editor chunk without objects, and a file of no bytes at
    // all. All of them count as Ok, not as errors.
    const std::vector<uint8_t> files[] = {
        {0x4D, 0x4D}, {0x4D, 0x4D, 6, 0, 0, 0}, std::move(noEditor.bytes), endModelFile(emptyEditor), {}};
    for (const std::vector<uint8_t>& bytes : files) {
        SCOPED_TRACE(bytes.size());
        // Without fresh markers, the zero counts and the terminator of the previous file would
        // satisfy the checks even if this read wrote nothing.
        SetUp();
        EXPECT_EQ(read(bytes).status, MeshStatus::Ok);
        expectEmptyMesh();
    }
}

// Every prefix of a valid file: nothing is read outside it, and what is kept is a prefix of
// the whole mesh with every index in range.
TEST_F(ModelReader, TruncatedFilesKeepAPrefixOfTheMesh) {
    // The mapping, smoothing and material chunks are there so that cuts also fall inside chunks
    // the reader skips, not just inside the vertex and face lists.
    std::vector<MeshObject> objects = {tetrahedron(), triangle()};
    objects[0].mapping.assign(4, {0.5f, 0.5f});
    objects[0].smoothing = true;
    objects[1].material =
        std::string(1, 'm'); // not = "m": GCC 12 warns of an overlap (-Wrestrict) that cannot occur
    const std::vector<uint8_t> whole = writeModelFile(objects);
    // The range includes both ends: cut 0 is an empty file and the last cut is the whole file, for
    // which the checks on the cut report are left out.
    for (size_t cut = 0; cut <= whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        SetUp();
        const MeshReadResult result = read(std::vector<uint8_t>(whole.begin(), whole.begin() + cut));
        EXPECT_EQ(result.status, MeshStatus::Ok);
        // Wherever the file is cut, the reader says where, so that the program can say so.
        if (cut < whole.size()) {
            EXPECT_NE(result.cut.chunk, 0);
            // The reported size is the number of bytes the reader was given, not the length the
            // file claims for itself.
            EXPECT_EQ(result.cut.size, cut);
            char text[240];
            EXPECT_NE(describeFileCut(result, text, sizeof text), nullptr);
        }
        // The whole mesh has 4 + 3 vertices and 4 + 1 faces, and a prefix cannot hold more.
        ASSERT_LE(VertexCount, 7);
        ASSERT_LE(FaceCount, 5);
        EXPECT_EQ(terminatorAt(FaceCount), 0xFFFFFFFFu);
        for (int i = 0; i < VertexCount; ++i) {
            // Both objects number their vertices from 0, so slots 4 to 6 hold the triangle's
            // vertices 0 to 2. Slot 5, for example, must equal turnedVertex(1).
            const Vector3f expected = turnedVertex(i < 4 ? i : i - 4);
            EXPECT_EQ(ModelVertices[i].x, expected.x);
            EXPECT_EQ(ModelVertices[i].y, expected.y);
            EXPECT_EQ(ModelVertices[i].z, expected.z);
        }
        // A face may use only vertices that survived the cut; otherwise code that follows its
        // indices would leave the part of the array that was read.
        for (int f = 0; f < FaceCount; ++f)
            EXPECT_LT(std::max({FaceList[f].a, FaceList[f].b, FaceList[f].c}), VertexCount);
    }
    SetUp();
    const MeshReadResult result = read(whole);
    expectMesh(objects);
    // A chunk id of 0 stands for a file that was not cut, and describeFileCut then returns null
    // instead of a text.
    EXPECT_EQ(result.cut.chunk, 0);
    char text[240];
    EXPECT_EQ(describeFileCut(result, text, sizeof text), nullptr);
}

// A chunk that must be skipped by a length below 6 or one reaching past the end of the file
// ends the walk; a bare 6-byte chunk is skipped. The main chunk's own end is bounded by the file.
TEST_F(ModelReader, ChunkLengthsThatCannotBeSkippedEndTheWalk) {
    struct Case {
        uint32_t length;
        bool meshRead;
    };
    // A chunk's length includes its own 6-byte header. Lengths 0 and 5 therefore cannot lead past
    // the header, 6 is a chunk without content, and 0xFFFFFFFF points far beyond the file.
    for (const Case c : {Case{0, false}, Case{5, false}, Case{6, true}, Case{0xFFFFFFFF, false}}) {
        SCOPED_TRACE(c.length);
        SetUp();
        ChunkWriter w;
        beginModelFile(w);
        // The odd chunk comes before the mesh, so whether the mesh is found tells whether the walk
        // got over it.
        w.header(0x1234, c.length);
        writeMeshObject(w, tetrahedron());
        EXPECT_EQ(read(endModelFile(w)).status, MeshStatus::Ok);
        if (c.meshRead)
            expectMesh({tetrahedron()});
        else
            expectEmptyMesh();
    }

    struct MainCase {
        const char* what;
        uint32_t length;
        int meshesRead;
    };
    ChunkWriter w;
    beginModelFile(w);
    writeMeshObject(w, tetrahedron());
    // The main chunk starts at offset 0, so this offset is also the length that makes it end right
    // after the first object.
    const auto firstObjectEnd = static_cast<uint32_t>(w.bytes.size());
    writeMeshObject(w, triangle());
    const std::vector<uint8_t> bytes = endModelFile(w);
    const MainCase mains[] = {{"past the end of the file", 0xFFFFFFFF, 2},
                              {"ending after the first object", firstObjectEnd, 1},
                              {"below a header", 5, 0},
                              {"zero", 0, 0}};
    for (const MainCase& c : mains) {
        SCOPED_TRACE(c.what);
        SetUp();
        std::vector<uint8_t> changed = bytes;
        // The length follows the 2-byte id, lowest byte first, in bytes 2 to 5. A length of 5 is
        // stored as 05 00 00 00.
        for (int k = 0; k < 4; ++k) changed[2 + k] = static_cast<uint8_t>(c.length >> (8 * k));
        read(changed);
        const std::vector<MeshObject> all = {tetrahedron(), triangle()};
        expectMesh(std::vector<MeshObject>(all.begin(), all.begin() + c.meshesRead));
    }
}

// A count promising more records than the file holds keeps the complete records inside it.
TEST_F(ModelReader, CountsPastTheEndKeepTheCompleteRecords) {
    // Negative counts are signals to the loop below: vertexCount -1 leaves out the count and all
    // that follows it, faceCount -1 leaves out the face list, and -2 opens the list but writes no
    // count.
    struct Case {
        const char* what;
        int vertexCount, verticesWritten;
        int faceCount, facesWritten; // -1: no face list
        int extraBytes;              // of a further, incomplete record
        int verticesKept, facesKept;
    };
    // A vertex takes 12 bytes and a face 8. The first case promises 5 vertices and writes 3 and 7
    // bytes more, so 3 are kept; the fourth promises 4 faces and writes 2 and 5 bytes more, so 2
    // are kept.
    const Case cases[] = {
        {"vertex list cut inside a vertex", 5, 3, -1, 0, 7, 3, 0},
        {"vertex list cut after a vertex", 5, 3, -1, 0, 0, 3, 0},
        {"vertex count cut", -1, 0, -1, 0, 1, 0, 0},
        {"face list cut inside a face", 4, 4, 4, 2, 5, 4, 2},
        {"face list missing", 4, 4, -1, 0, 0, 4, 0},
        {"face count cut", 4, 4, -2, 0, 1, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        ChunkWriter w;
        beginModelFile(w);
        w.begin(ObjectId);
        w.name("cut");
        w.begin(TriangleMeshId);
        w.begin(VertexListId);
        if (c.vertexCount >= 0) {
            w.u16(static_cast<uint16_t>(c.vertexCount));
            for (int i = 0; i < c.verticesWritten; ++i) {
                w.f32(fileVertex(i).x);
                w.f32(fileVertex(i).y);
                w.f32(fileVertex(i).z);
            }
            if (c.faceCount != -1) {
                // The vertex list must be closed first, or the face list would be nested inside it
                // instead of standing beside it.
                w.end();
                w.begin(FaceListId);
            }
            if (c.faceCount >= 0) {
                w.u16(static_cast<uint16_t>(c.faceCount));
                for (int f = 0; f < c.facesWritten; ++f) {
                    w.u16(0);
                    // The middle index numbers the faces, so the last loop can tell which of them
                    // were kept. With at most two faces it stays below the 4 vertices.
                    w.u16(static_cast<uint16_t>(f + 1));
                    w.u16(3);
                    w.u16(0);
                }
            }
        }
        // These bytes go into whichever chunk is still open, the vertex list or the face list. The
        // chunks are closed after them, so the lengths agree with the file and nothing but the
        // count promises too much.
        for (int k = 0; k < c.extraBytes; ++k) w.u8(0x3F);
        EXPECT_EQ(read(closeAll(w)).status, MeshStatus::Ok);
        EXPECT_EQ(VertexCount, c.verticesKept);
        EXPECT_EQ(FaceCount, c.facesKept);
        EXPECT_EQ(terminatorAt(c.facesKept), 0xFFFFFFFFu);
        for (int i = 0; i < c.verticesKept; ++i) EXPECT_EQ(ModelVertices[i].z, turnedVertex(i).z);
        for (int f = 0; f < c.facesKept; ++f) EXPECT_EQ(FaceList[f].b, f + 1);
    }
}

// Models beyond the capacities, with indices out of range or with coordinates that are not
// finite are refused and leave nothing drawable.
TEST_F(ModelReader, ModelsThatCannotBeDrawnAreRefused) {
    // All faces are 0, 1, index, so one argument decides whether the model's indices are in range.
    auto withFaces = [](std::string name, int vertices, int faces, uint16_t index) {
        std::vector<FileFace> list(faces, FileFace{0, 1, index, 0});
        return meshObject(name, vertices, list);
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // One of the 18 coordinates of a sound model is replaced, so that value alone can be the cause
    // of a refusal.
    auto withCoordinate = [&](int vertex, int axis, float value) {
        MeshObject object = withFaces("c", 6, 1, 2);
        FileVertex& v = object.vertices[vertex];
        (axis == 0 ? v.x : axis == 1 ? v.y : v.z) = value;
        return object;
    };
    struct Case {
        const char* what;
        std::vector<MeshObject> objects;
        // The numbers after the status depend on it. For a capacity they are the total found and
        // the most allowed; for a bad index, that index, the vertex count and the face; for a bad
        // coordinate, the vertex and the vertex count.
        MeshReadResult expected;
    };
    // The cases sit on both sides of each limit. 70000 vertices show that the total must not be
    // kept in 16 bits: it would wrap to 4464 and pass as below 8333. In the raised case, index 6
    // of the second object becomes 6 + 8 = 14 with 14 vertices in all, and the face is number 1
    // because the first object has one face.
    const Case cases[] = {
        {"8333 vertices", {withFaces("v", 8333, 1, 2)}, {MeshStatus::Ok, 0, 0, 0}},
        {"8334 vertices", {withFaces("v", 8334, 1, 2)}, {MeshStatus::TooManyVertices, 8334, 8333, 0}},
        {"8334 vertices in two objects",
         {withFaces("v", 4167, 1, 2), withFaces("w", 4167, 1, 2)},
         {MeshStatus::TooManyVertices, 8334, 8333, 0}},
        {"70000 vertices in two objects",
         {withFaces("v", 65535, 1, 2), withFaces("w", 4465, 1, 2)},
         {MeshStatus::TooManyVertices, 70000, 8333, 0}},
        {"8333 faces", {withFaces("f", 3, 8333, 2)}, {MeshStatus::Ok, 0, 0, 0}},
        {"8334 faces", {withFaces("f", 3, 8334, 2)}, {MeshStatus::TooManyFaces, 8334, 8333, 0}},
        {"index below the vertex count", {withFaces("i", 3, 2, 2)}, {MeshStatus::Ok, 0, 0, 0}},
        {"index equal to the vertex count", {withFaces("i", 3, 2, 3)}, {MeshStatus::BadFaceIndex, 3, 3, 0}},
        {"raised index equal to the vertex count",
         {withFaces("i", 8, 1, 7), withFaces("j", 6, 2, 6)},
         {MeshStatus::BadFaceIndex, 14, 14, 1}},
        {"NaN", {withCoordinate(4, 0, nan)}, {MeshStatus::BadCoordinate, 4, 6, 0}},
        {"infinity", {withCoordinate(0, 1, inf)}, {MeshStatus::BadCoordinate, 0, 6, 0}},
        {"minus infinity", {withCoordinate(5, 2, -inf)}, {MeshStatus::BadCoordinate, 5, 6, 0}},
        {"largest float",
         {withCoordinate(5, 2, std::numeric_limits<float>::max())},
         {MeshStatus::Ok, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        const MeshReadResult result = read(writeModelFile(c.objects));
        EXPECT_EQ(result.status, c.expected.status);
        EXPECT_EQ(result.count, c.expected.count);
        EXPECT_EQ(result.limit, c.expected.limit);
        // The face number is compared for this status alone, as the other refusals do not concern
        // a face.
        if (c.expected.status == MeshStatus::BadFaceIndex) {
            EXPECT_EQ(result.face, c.expected.face);
        }
        if (c.expected.status == MeshStatus::Ok)
            expectMesh(c.objects);
        else
            expectEmptyMesh();
    }
}

TEST(MeshStatusText, DescribesEachRefusalInOneLine) {
    struct Case {
        MeshReadResult result;
        const char* text;
    };
    // The results are written by hand, so the wording is tested without reading any file. Faces
    // and vertices are named by their numbers from 0, as the reader reports them.
    const Case cases[] = {
        {{MeshStatus::TooManyVertices, 9000, 8333, 0}, "9000 vertices; at most 8333 can be drawn"},
        {{MeshStatus::TooManyFaces, 70000, 8333, 0}, "70000 faces; at most 8333 can be drawn"},
        {{MeshStatus::BadFaceIndex, 40, 30, 12}, "face 12 uses vertex 40 but the model has 30 vertices"},
        {{MeshStatus::BadCoordinate, 5, 30, 0}, "vertex 5 has a coordinate that is not a finite number"},
    };
    for (const Case& c : cases) {
        char buffer[128];
        EXPECT_STREQ(describeMeshStatus(c.result, buffer, sizeof buffer), c.text);
    }
    // Eight bytes hold seven characters and the closing zero, so the text is cut to "face 12" and
    // still ends properly.
    char tiny[8];
    EXPECT_STREQ(describeMeshStatus(cases[2].result, tiny, sizeof tiny), "face 12");
}

} // namespace
