// Prints the peak of a 16-bit PCM WAV capture's data and exits 0 when it reaches the level
// given: "wav_peak <file> <level>". "wav_peak --silent-before <seconds> <level> <file>" also asks
// every sample before that time to be 0 (the file comes last, as a capture check adds it), and
// the peak is of the samples after it. "wav_peak --between <from> <to> <file>" prints only the
// peak of the samples from one time to the other (seconds; "end" for the file's end) and exits
// 0. The end-to-end runs use it to tell sound from silence.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv)
{
    const bool silentBefore = argc == 5 && std::strcmp(argv[1], "--silent-before") == 0;
    const bool between = argc == 5 && std::strcmp(argv[1], "--between") == 0;
    if (argc != 3 && !silentBefore && !between) {
        std::fprintf(stderr, "usage: wav_peak <file> <level> | wav_peak --silent-before <seconds> <level> <file> | "
                             "wav_peak --between <from> <to> <file>\n");
        return 2;
    }
    const char* path = argc == 5 ? argv[4] : argv[1];
    const int level = silentBefore ? std::atoi(argv[3]) : between ? 0
                                                                  : std::atoi(argv[2]);
    FILE* f = std::fopen(path, "rb");
    if (!f) {
        std::fprintf(stderr, "wav_peak: cannot open %s\n", path);
        return 2;
    }
    std::vector<unsigned char> bytes;
    unsigned char piece[65536];
    for (size_t n; (n = std::fread(piece, 1, sizeof piece, f)) > 0;) bytes.insert(bytes.end(), piece, piece + n);
    std::fclose(f);
    if (bytes.size() < 44 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 36, "data", 4) != 0) {
        std::fprintf(stderr, "wav_peak: %s is no capture\n", path);
        return 2;
    }
    const unsigned channels = bytes[22] | (bytes[23] << 8);
    const unsigned long rate = bytes[24] | (bytes[25] << 8) | (bytes[26] << 16) | ((unsigned long)bytes[27] << 24);
    // The byte of the data at a time in seconds (sample frames of 2 bytes a channel).
    auto at = [&](const char* seconds) {
        if (std::strcmp(seconds, "end") == 0) return bytes.size();
        const double s = std::atof(seconds);
        return 44 + 2 * channels * (size_t)(s > 0.0 ? s * rate : 0.0);
    };
    const size_t quiet = silentBefore ? at(argv[2]) : 44;
    const size_t from = between ? at(argv[2]) : quiet;
    const size_t to = between ? at(argv[3]) : bytes.size();
    int peak = 0, noise = 0;
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
        if (i >= to) break;
        const int v = std::abs((short)(bytes[i] | (bytes[i + 1] << 8)));
        int& loudest = i < from ? noise : peak;
        if (v > loudest) loudest = v;
    }
    if (between) {
        std::printf("%d\n", peak);
        return 0;
    }
    if (silentBefore) std::printf("peak %d before %s s, %d after\n", noise, argv[2], peak);
    else std::printf("peak %d\n", peak);
    return peak >= level && noise == 0 ? 0 : 1;
}
