#pragma once

// Interrupted writes: a child process runs a save and is killed by SIGKILL
// at a random point of it, over and over; after each kill the target must
// hold exactly the old content or the new one. The child is forked from the
// test, so the content to save is made in the test before.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>

namespace TestSupport {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Runs write in a child process and kills it after delay (never, when delay
// is negative). Gives how long the child lived.
inline Clock::duration runChild(const std::function<void()>& write, std::chrono::microseconds delay)
{
    const Clock::time_point start = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        // Only the write runs here; nothing of the test's own state is torn
        // down in the child.
        try {
            write();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    if (child < 0) {
        ADD_FAILURE() << "fork failed";
        return {};
    }
    if (delay.count() >= 0) {
        std::this_thread::sleep_for(delay);
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (delay.count() < 0)
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write failed without a kill";
    return Clock::now() - start;
}

struct Outcome {
    int old = 0;     // the kill left the old file
    int written = 0; // the write had finished
};

// Puts oldBytes at target, lets write replace it in a child killed at a
// random point, and checks the target each time. The kill points spread over
// a little more than the time a whole write takes.
inline Outcome interruptWrites(const fs::path& target, const std::string& oldBytes, const std::function<void()>& write,
                               int rounds)
{
    // One uninterrupted write gives the new content and the time it takes.
    writeFile(target, oldBytes);
    Clock::duration longest{};
    for (int n = 0; n < 3; ++n)
        longest = std::max(longest, runChild(write, std::chrono::microseconds(-1)));
    const std::string newBytes = readFile(target);
    EXPECT_NE(newBytes, oldBytes);
    const auto span = std::chrono::duration_cast<std::chrono::microseconds>(longest * 11 / 10).count();

    Outcome outcome;
    std::mt19937 random(20261214);
    for (int round = 0; round < rounds; ++round) {
        writeFile(target, oldBytes);
        const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, span)(random));
        runChild(write, delay);
        const std::string found = readFile(target);
        if (found == oldBytes)
            ++outcome.old;
        else if (found == newBytes)
            ++outcome.written;
        else {
            ADD_FAILURE() << "round " << round << " (killed after " << delay.count() << " us) left " << found.size()
                          << " bytes, neither the old " << oldBytes.size() << " nor the new " << newBytes.size();
            return outcome;
        }
    }
    // Both ends were reached, so the kills did land before and after the
    // file was replaced, and at points in between.
    EXPECT_GT(outcome.old, 0);
    EXPECT_GT(outcome.written, 0);
    return outcome;
}

} // namespace TestSupport
