// The driver that runs a fuzz target's entry point without libFuzzer, for the
// normal test suite: every file of the given corpus folders is run once, then
// a fixed number of inputs made from them by simple random mutations (bit
// flips, byte changes, cut, repeated and spliced ranges). The random seed is
// fixed, so a run is the same every time. A crash prints where the input
// that caused it was written, so it can be kept as a seed.
//
//   replay_<target> [-runs=N] [-seed=N] [-max_len=N] folder...

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstddef>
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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// The input being run, kept where the crash handler can reach it.
const std::vector<std::uint8_t>* currentInput = nullptr;
char crashPath[4096] = {};

// Writes the input being run to crashPath and dies with the same signal.
// Uses only functions that are safe in a signal handler.
void onCrash(int signal)
{
    if (currentInput) {
        const int file = ::open(crashPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (file >= 0) {
            const ssize_t written = ::write(file, currentInput->data(), currentInput->size());
            (void)written;
            ::close(file);
        }
        static const char note[] = "replay: the input that crashed was written to ";
        ssize_t ignored = ::write(2, note, sizeof note - 1);
        ignored = ::write(2, crashPath, std::strlen(crashPath));
        ignored = ::write(2, "\n", 1);
        (void)ignored;
    }
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void run(const std::vector<std::uint8_t>& input)
{
    currentInput = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    currentInput = nullptr;
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One random change of input, drawing from other for splices.
void mutate(std::vector<std::uint8_t>& input, const std::vector<std::uint8_t>& other, std::mt19937& random,
            std::size_t maxLength)
{
    auto below = [&](std::size_t limit) {
        return limit == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, limit - 1)(random);
    };
    static const std::uint8_t interesting[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFE, '\n', '=', ',', '[', ']', '0', '9', '-'};
    switch (below(7)) {
    case 0: // flip one bit
        if (!input.empty())
            input[below(input.size())] ^= static_cast<std::uint8_t>(1u << below(8));
        break;
    case 1: // set one byte to a value parsers care about
        if (!input.empty())
            input[below(input.size())] = interesting[below(sizeof interesting)];
        break;
    case 2: // a random byte
        if (!input.empty())
            input[below(input.size())] = static_cast<std::uint8_t>(below(256));
        break;
    case 3: { // cut a range
        if (input.empty())
            break;
        const std::size_t at = below(input.size());
        input.erase(input.begin() + at, input.begin() + at + 1 + below(std::min<std::size_t>(input.size() - at, 64)));
        break;
    }
    case 4: { // repeat a range
        if (input.empty())
            break;
        const std::size_t at = below(input.size());
        const std::size_t length = 1 + below(std::min<std::size_t>(input.size() - at, 64));
        const std::vector<std::uint8_t> copy(input.begin() + at, input.begin() + at + length);
        input.insert(input.begin() + below(input.size() + 1), copy.begin(), copy.end());
        break;
    }
    case 5: { // splice a range of another input in
        if (other.empty())
            break;
        const std::size_t at = below(other.size());
        const std::size_t length = 1 + below(std::min<std::size_t>(other.size() - at, 256));
        input.insert(input.begin() + below(input.size() + 1), other.begin() + at, other.begin() + at + length);
        break;
    }
    default: // truncate
        input.resize(below(input.size() + 1));
        break;
    }
    if (input.size() > maxLength)
        input.resize(maxLength);
}

} // namespace

int main(int argc, char** argv)
{
    long runs = 1000;
    unsigned seed = 1;
    std::size_t maxLength = 1 << 20;
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument.rfind("-runs=", 0) == 0)
            runs = std::strtol(argument.c_str() + 6, nullptr, 10);
        else if (argument.rfind("-seed=", 0) == 0)
            seed = static_cast<unsigned>(std::strtoul(argument.c_str() + 6, nullptr, 10));
        else if (argument.rfind("-max_len=", 0) == 0)
            maxLength = std::strtoul(argument.c_str() + 9, nullptr, 10);
        else if (std::filesystem::is_directory(argument)) {
            for (const auto& entry : std::filesystem::directory_iterator(argument))
                if (entry.is_regular_file())
                    files.push_back(entry.path());
        } else
            files.emplace_back(argument);
    }
    // Sorted, so the mutations draw from the same inputs in the same order.
    std::sort(files.begin(), files.end());

    const std::string crashFile =
        (std::filesystem::temp_directory_path() / ("replay-crash-" + std::to_string(::getpid()))).string();
    std::strncpy(crashPath, crashFile.c_str(), sizeof crashPath - 1);
    for (int signal : {SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL})
        std::signal(signal, onCrash);

    std::vector<std::vector<std::uint8_t>> corpus;
    for (const auto& file : files)
        corpus.push_back(readFile(file));
    if (corpus.empty())
        corpus.emplace_back();
    for (const auto& input : corpus)
        run(input);

    std::mt19937 random(seed);
    for (long n = 0; n < runs; ++n) {
        std::vector<std::uint8_t> input = corpus[n % corpus.size()];
        const auto& other = corpus[random() % corpus.size()];
        for (std::size_t changes = 1 + random() % 8; changes > 0; --changes)
            mutate(input, other, random, maxLength);
        run(input);
    }
    std::printf("replay: %zu corpus inputs and %ld mutated inputs ran cleanly\n", files.size(), runs);
    return 0;
}
