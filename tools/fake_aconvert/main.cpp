// The fake audio-conversion service as a program, for trying the agent by
// hand: prints its socket path and serves until its lifetime ends.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "fake_aconvert.h"

int main(int argc, char** argv) {
    long seconds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 600;
    if (seconds <= 0) seconds = 600;
    fakeaconvert::FakeAconvert fake{std::chrono::seconds(seconds)};
    std::printf("%s\n", fake.Path().c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}
