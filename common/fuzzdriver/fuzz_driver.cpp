// Stand-alone driver for LLVMFuzzerTestOneInput targets.
//
//   target [--corpus DIR] [--runs N] [--max-len N] [--seed N] [FILE...]
//
// Every corpus file is replayed as is, then N inputs are generated: pure random
// bytes and mutations (bit flips, byte edits, splices, truncations) of corpus
// entries. A crash or sanitizer report fails the run; the input that caused it
// is written to ./fuzz-crash-<target>.bin first so it can become a seed.
//
// A target needs seeds: without a corpus, or with a corpus folder that is
// missing or holds no file, the run fails before anything is replayed, so a
// misnamed seed folder cannot pass as a replay of nothing.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) __attribute__((weak));

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string g_crashPath;
const Bytes* g_current = nullptr;

void remember(const Bytes& input) {
    g_current = &input;
    // Written before each run would be slow; instead keep a pointer and dump on abort.
}

void dumpCurrent(int) {
    if (g_current && !g_crashPath.empty()) {
        if (FILE* f = std::fopen(g_crashPath.c_str(), "wb")) {
            std::fwrite(g_current->data(), 1, g_current->size(), f);
            std::fclose(f);
        }
    }
}

void runOne(const Bytes& input) {
    remember(input);
    // Copy into an exactly sized heap buffer so ASan catches reads past the end.
    uint8_t* buf = static_cast<uint8_t*>(std::malloc(input.empty() ? 1 : input.size()));
    if (!input.empty()) std::memcpy(buf, input.data(), input.size());
    LLVMFuzzerTestOneInput(buf, input.size());
    std::free(buf);
}

Bytes mutate(const Bytes& base, std::mt19937_64& rng, size_t maxLen, const std::vector<Bytes>& corpus) {
    Bytes out = base;
    std::uniform_int_distribution<int> pick(0, 6);
    int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        switch (pick(rng)) {
        case 0:  // flip a bit
            if (!out.empty()) out[rng() % out.size()] ^= static_cast<uint8_t>(1u << (rng() % 8));
            break;
        case 1:  // set a byte to an interesting value
            if (!out.empty()) {
                static const uint8_t interesting[] = {0, 1, 0x7f, 0x80, 0xff, '"', '{', '}', '[', ']', ',', ':', '\\'};
                out[rng() % out.size()] = interesting[rng() % sizeof(interesting)];
            }
            break;
        case 2:  // insert random bytes
            if (out.size() < maxLen) {
                size_t at = out.empty() ? 0 : rng() % (out.size() + 1);
                size_t n = 1 + rng() % 16;
                for (size_t i = 0; i < n && out.size() < maxLen; ++i)
                    out.insert(out.begin() + static_cast<long>(at), static_cast<uint8_t>(rng()));
            }
            break;
        case 3:  // erase a range
            if (!out.empty()) {
                size_t at = rng() % out.size();
                size_t n = 1 + rng() % std::min<size_t>(16, out.size() - at);
                out.erase(out.begin() + static_cast<long>(at), out.begin() + static_cast<long>(at + n));
            }
            break;
        case 4:  // truncate
            if (!out.empty()) out.resize(rng() % out.size());
            break;
        case 5:  // splice with another corpus entry
            if (!corpus.empty()) {
                const Bytes& other = corpus[rng() % corpus.size()];
                if (!other.empty()) {
                    size_t cut = out.empty() ? 0 : rng() % out.size();
                    size_t from = rng() % other.size();
                    out.resize(cut);
                    out.insert(out.end(), other.begin() + static_cast<long>(from), other.end());
                    if (out.size() > maxLen) out.resize(maxLen);
                }
            }
            break;
        default:  // overwrite a 4-byte word with a boundary number
            if (out.size() >= 4) {
                static const uint32_t words[] = {0, 1, 0x7fffffff, 0x80000000u, 0xffffffffu, 48, 64, 1024, 65535};
                uint32_t w = words[rng() % (sizeof(words) / sizeof(words[0]))];
                std::memcpy(&out[rng() % (out.size() - 3)], &w, 4);
            }
            break;
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    size_t runs = 3000;
    size_t maxLen = 4096;
    uint64_t seed = 0x05712e1;
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto next = [&](const char* name) -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--runs") runs = std::stoul(next("--runs"));
        else if (arg == "--max-len") maxLen = std::stoul(next("--max-len"));
        else if (arg == "--seed") seed = std::stoull(next("--seed"));
        else if (arg == "--corpus") inputs.emplace_back(next("--corpus"));
        else inputs.emplace_back(arg);
    }
    const std::string name = std::filesystem::path(argv[0]).filename().string();
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);

    g_crashPath = "fuzz-crash-" + name + ".bin";
    std::signal(SIGABRT, dumpCurrent);
    std::signal(SIGSEGV, dumpCurrent);

    if (inputs.empty()) {
        std::fprintf(stderr, "%s: no seed corpus given (--corpus DIR)\n", name.c_str());
        return 2;
    }
    std::vector<Bytes> corpus;
    for (const auto& p : inputs) {
        std::error_code ec;
        if (std::filesystem::is_directory(p, ec)) {
            std::vector<std::filesystem::path> files;
            for (const auto& entry : std::filesystem::directory_iterator(p))
                if (entry.is_regular_file()) files.push_back(entry.path());
            if (files.empty()) {
                std::fprintf(stderr, "%s: seed corpus %s holds no file\n", name.c_str(), p.c_str());
                return 2;
            }
            std::sort(files.begin(), files.end());
            for (const auto& f : files) corpus.push_back(readFile(f));
        } else if (std::filesystem::is_regular_file(p, ec)) {
            corpus.push_back(readFile(p));
        } else {
            std::fprintf(stderr, "%s: no such seed corpus: %s\n", name.c_str(), p.c_str());
            return 2;
        }
    }

    for (const Bytes& c : corpus) runOne(c);
    runOne(Bytes{});

    std::mt19937_64 rng(seed);
    for (size_t r = 0; r < runs; ++r) {
        Bytes input;
        if (!corpus.empty() && r % 4 != 0) {
            input = mutate(corpus[rng() % corpus.size()], rng, maxLen, corpus);
        } else {
            input.resize(rng() % (std::min<size_t>(maxLen, 512) + 1));
            for (auto& b : input) b = static_cast<uint8_t>(rng());
        }
        runOne(input);
    }
    std::printf("%s: %zu corpus inputs and %zu generated inputs ran clean\n", name.c_str(), corpus.size(), runs);
    return 0;
}
