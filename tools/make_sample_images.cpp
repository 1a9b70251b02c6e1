// Writes the sample firmware images of the shipped upgrade configurations
// into an installation folder. The content is pseudo-random but fixed by each
// image's path, so every build ships the same bytes.
//
//   make_sample_images <installation folder>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct SampleImage
{
    const char *path;
    std::size_t size;
};

// Together well over 255 packets of 1024 bytes, so packet numbers wrap.
const SampleImage kImages[] = {
    {"internal_upg/K7Q2A/firmware/logo/logo.bin", 12 * 1024},
    {"internal_upg/K7Q2A/firmware/tx/tx_01/txapp.bin", 96 * 1024 + 100},
    {"internal_upg/K7Q2A/firmware/rx/rx_02/en/rxapp.bin", 112 * 1024 + 7},
    {"internal_upg/K7Q2A/firmware/box/box_03/boxapp.bin", 64 * 1024 + 513},
    {"internal_upg/K7Q2A/firmware/rtx/txrtx_01/txrtx.bin", 24 * 1024},
    {"internal_upg/K7Q2A/firmware/rtx/rxrtx_02/rxrtx.bin", 28 * 1024 + 1},
    {"internal_upg/K7Q2A/firmware/rtx_boot/rtxboot.bin", 6 * 1024},
    {"internal_special_upg/K7Q2A/firmware/box/box_03/boxapp.bin", 32 * 1024 + 31},
};

std::uint64_t seed_of(const std::string &text)
{
    std::uint64_t hash = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return hash | 1;
}

std::vector<char> content_of(const SampleImage &image)
{
    std::vector<char> bytes(image.size);
    std::uint64_t state = seed_of(image.path);
    for (char &byte : bytes) {
        state ^= state << 13;  // xorshift64
        state ^= state >> 7;
        state ^= state << 17;
        byte = char(state >> 56);
    }
    return bytes;
}

}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <installation folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    for (const SampleImage &image : kImages) {
        const std::filesystem::path target = root / image.path;
        std::error_code error;
        std::filesystem::create_directories(target.parent_path(), error);
        const std::vector<char> bytes = content_of(image);
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", target.string().c_str());
            return 1;
        }
    }
    return 0;
}
