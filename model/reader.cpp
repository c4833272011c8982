// Not written yet.
#include <cstdio>

#include "model/mesh.h"

MeshReadResult read3dsMesh() { return {MeshStatus::Ok, 0, 0}; }

const char* describeMeshStatus(const MeshReadResult&, char* buffer, std::size_t size) {
    std::snprintf(buffer, size, "unreadable model");
    return buffer;
}
