#pragma once
// OpenSSL frees its state in an exit handler, while the threads of the camera
// libraries run until the process ends and may be inside a cipher or digest
// call just then. Each such call is bracketed by a CryptoUse. An exit handler
// of ours, registered after OpenSSL's and so run before it, refuses new uses
// and waits (briefly) for the running ones; a refused use makes the call fail
// as if OpenSSL had no memory, which the callers already handle.
#include <openssl/crypto.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace ostrel {

class CryptoUse {
public:
    CryptoUse() : ok_(enter()) {}
    ~CryptoUse() {
        if (ok_) state().users.fetch_sub(1);
    }
    CryptoUse(const CryptoUse&) = delete;
    CryptoUse& operator=(const CryptoUse&) = delete;

    bool ok() const { return ok_; }

    // Whether the process is past the point where OpenSSL may be called.
    static bool exiting() { return state().exiting.load(); }

private:
    struct State {
        std::atomic<int> users{0};
        std::atomic<bool> exiting{false};
        std::once_flag registered;
    };

    static State& state() {
        static State s;
        return s;
    }

    static void atExit() {
        State& s = state();
        s.exiting.store(true);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (s.users.load() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

    static bool enter() {
        State& s = state();
        std::call_once(s.registered, [] {
            // OpenSSL registers its clean-up when it starts; ours comes later
            // and so runs first.
            OPENSSL_init_crypto(0, nullptr);
            std::atexit(atExit);
        });
        s.users.fetch_add(1);
        if (!s.exiting.load()) return true;
        s.users.fetch_sub(1);
        return false;
    }

    bool ok_;
};

}  // namespace ostrel
