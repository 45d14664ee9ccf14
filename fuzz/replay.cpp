// A main for a fuzz target without libFuzzer, so that the ordinary test build
// (and the sanitized one) builds every target and runs it in a few seconds:
//   fuzz_NAME_replay SEED_FOLDER [MUTATIONS]
// runs LLVMFuzzerTestOneInput over the empty input, every file of the seed
// folder and then MUTATIONS inputs made from them by small deterministic
// changes (flipped bits, odd bytes, cut, repeated and spliced pieces), the
// same ones on every run. An input that ends the process (a trap of the
// target, a sanitizer's finding) is written to NAME-failure.bin in the
// working folder first, for `scripts/fuzz` or a test to take up.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// Present in builds with a sanitizer: called before it ends the process.
extern "C" void __sanitizer_set_death_callback(void (*callback)()) __attribute__((weak));

namespace {

using Bytes = std::vector<uint8_t>;

// What runs now, kept where the signal handler can write it out.
const Bytes* g_current = nullptr;
std::string g_failurePath;
std::string g_label;

void keepCurrentInput()
{
    static volatile sig_atomic_t kept = 0;
    if (kept || !g_current)
        return;
    kept = 1;
    const int fd = ::open(g_failurePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        std::size_t done = 0;
        while (done < g_current->size()) {
            const ssize_t put = ::write(fd, g_current->data() + done, g_current->size() - done);
            if (put <= 0)
                break;
            done += static_cast<std::size_t>(put);
        }
        ::close(fd);
    }
    const ssize_t ignored = ::write(STDERR_FILENO, g_label.data(), g_label.size());
    (void)ignored;
}

void onFatalSignal(int signal)
{
    keepCurrentInput();
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

// splitmix64: a small generator with a fixed start, so every run makes the
// same inputs.
struct Random {
    uint64_t state = 0x4f5058u;
    uint64_t next()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

// Bytes that readers of text records treat specially.
constexpr uint8_t kOddBytes[] = {0x00, 0xff, 0x7f, 0x80, 0x1a, '\n', '\r', '\t', ' ', '0',
                                 '9',  '-',  '.',  ',',  '|',  ';',  '<',  '>',  '"', '&'};

void mutate(Bytes& b, const std::vector<Bytes>& seeds, Random& r, std::size_t maxSize)
{
    const std::size_t changes = 1 + r.below(4);
    for (std::size_t n = 0; n < changes; ++n) {
        const std::size_t at = r.below(b.size() + 1);
        switch (r.below(8)) {
            case 0:  // flip a bit
                if (!b.empty())
                    b[r.below(b.size())] ^= static_cast<uint8_t>(1u << r.below(8));
                break;
            case 1:  // an odd byte in place of another
                if (!b.empty())
                    b[r.below(b.size())] = kOddBytes[r.below(std::size(kOddBytes))];
                break;
            case 2:  // an odd byte more
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), kOddBytes[r.below(std::size(kOddBytes))]);
                break;
            case 3: {  // a piece less
                const std::size_t length = std::min(b.size() - std::min(at, b.size()), 1 + r.below(16));
                b.erase(b.begin() + static_cast<std::ptrdiff_t>(at),
                        b.begin() + static_cast<std::ptrdiff_t>(at + length));
                break;
            }
            case 4: {  // a piece repeated
                if (b.empty())
                    break;
                const std::size_t from = r.below(b.size());
                const std::size_t length = std::min(b.size() - from, 1 + r.below(64));
                const Bytes piece(b.begin() + static_cast<std::ptrdiff_t>(from),
                                  b.begin() + static_cast<std::ptrdiff_t>(from + length));
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), piece.begin(), piece.end());
                break;
            }
            case 5:  // cut off
                b.resize(at);
                break;
            case 6: {  // a piece of another seed
                const Bytes& other = seeds[r.below(seeds.size())];
                if (other.empty())
                    break;
                const std::size_t from = r.below(other.size());
                const std::size_t length = std::min(other.size() - from, 1 + r.below(256));
                b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), other.begin() + static_cast<std::ptrdiff_t>(from),
                         other.begin() + static_cast<std::ptrdiff_t>(from + length));
                break;
            }
            default:  // a digit changed, as in numbers, dates and lengths
                if (!b.empty()) {
                    const std::size_t i = r.below(b.size());
                    b[i] = static_cast<uint8_t>('0' + r.below(10));
                }
                break;
        }
    }
    if (b.size() > maxSize)
        b.resize(maxSize);
}

void run(const Bytes& input, const std::string& label)
{
    g_label = "replay: the input that failed was " + label + "; it is kept in " + g_failurePath + "\n";
    g_current = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    g_current = nullptr;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s SEED_FOLDER [MUTATIONS]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const long mutations = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 0;
    const std::string name = std::filesystem::path(argv[0]).filename().string();
    g_failurePath = (std::filesystem::current_path() / (name + "-failure.bin")).string();

    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    if (error || files.empty()) {
        std::fprintf(stderr, "replay: no seeds in %s\n", folder.c_str());
        return 1;
    }
    std::sort(files.begin(), files.end());
    std::vector<Bytes> seeds;
    std::size_t largest = 0;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        largest = std::max(largest, seeds.back().size());
    }

    for (const int signal : {SIGABRT, SIGILL, SIGSEGV, SIGBUS, SIGFPE, SIGTRAP})
        ::signal(signal, onFatalSignal);
    if (__sanitizer_set_death_callback)
        __sanitizer_set_death_callback(keepCurrentInput);

    run({}, "the empty input");
    for (std::size_t i = 0; i < seeds.size(); ++i)
        run(seeds[i], "seed " + files[i].string());
    Random random;
    const std::size_t maxSize = std::max<std::size_t>(4096, 2 * largest);
    for (long n = 0; n < mutations; ++n) {
        const std::size_t from = static_cast<std::size_t>(n) % seeds.size();
        Bytes input = seeds[from];
        mutate(input, seeds, random, maxSize);
        run(input, "mutation " + std::to_string(n) + " of seed " + files[from].string());
    }
    std::printf("replay: %zu seeds and %ld mutations from %s passed\n", seeds.size(), mutations, folder.c_str());
    return 0;
}
