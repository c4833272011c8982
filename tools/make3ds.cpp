// Not written yet: writes an empty main chunk.
#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::FILE* f = std::fopen(argv[2], "wb");
    if (!f) return 1;
    const unsigned char bytes[6] = {0x4D, 0x4D, 6, 0, 0, 0};
    std::fwrite(bytes, 1, 6, f);
    return std::fclose(f) == 0 ? 0 : 1;
}
