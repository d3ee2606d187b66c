#include "uauser/lanauth.h"

#include <openssl/crypto.h>

#include <cctype>

#include "util/util.h"

namespace pellwin::uauser {
namespace {

bool sameText(const std::string& a, const std::string& b) {
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool isPlainSalt(const std::string& salt) { return salt.size() >= 2 && salt[0] == '$' && salt[1] == 'L'; }

// The n of a "$L<n>$<32 hex>" proof, or -1.
int derivedDigit(const std::string& proof) {
    if (proof.size() != 4 + 32 || proof[0] != '$' || proof[1] != 'L' || proof[3] != '$') return -1;
    if (!std::isdigit(static_cast<unsigned char>(proof[2]))) return -1;
    for (size_t i = 4; i < proof.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(proof[i]))) return -1;
    return proof[2] - '0';
}

}  // namespace

void LanCredentials::Set(const std::string& user, const std::string& salt) {
    std::lock_guard<std::mutex> l(mu_);
    salts_[user] = salt;
}

void LanCredentials::Remove(const std::string& user) {
    std::lock_guard<std::mutex> l(mu_);
    salts_.erase(user);
}

std::optional<std::string> LanCredentials::Salt(const std::string& user) const {
    std::lock_guard<std::mutex> l(mu_);
    auto it = salts_.find(user);
    if (it == salts_.end()) return std::nullopt;
    return it->second;
}

Result<LanHandover> LanWaiters::Await(const std::string& user, std::chrono::steady_clock::time_point deadline) {
    auto slot = std::make_shared<Slot>();
    std::unique_lock<std::mutex> l(mu_);
    waiting_[user].push_back(slot);
    cv_.wait_until(l, deadline, [&] { return slot->got.has_value(); });
    if (slot->got) return std::move(*slot->got);
    auto& q = waiting_[user];
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (*it == slot) {
            q.erase(it);
            break;
        }
    }
    if (q.empty()) waiting_.erase(user);
    return Error::Format("user: %s, no LAN authentication in time", user);
}

bool LanWaiters::Deliver(const std::string& user, LanHandover h) {
    {
        std::lock_guard<std::mutex> l(mu_);
        auto it = waiting_.find(user);
        if (it == waiting_.end() || it->second.empty()) return false;
        it->second.front()->got = std::move(h);
        it->second.pop_front();
        if (it->second.empty()) waiting_.erase(it);
    }
    cv_.notify_all();
    return true;
}

size_t LanWaiters::Waiting(const std::string& user) {
    std::lock_guard<std::mutex> l(mu_);
    auto it = waiting_.find(user);
    return it == waiting_.end() ? 0 : it->second.size();
}

LanCredentials& LanCredentialTable() {
    static LanCredentials t;
    return t;
}

LanWaiters& LanAttempts() {
    static LanWaiters w;
    return w;
}

std::string LanProof(const std::string& user, const std::string& salt) {
    return isPlainSalt(salt) ? salt : util::GenLslatSignkey(user, salt);
}

bool LanProofMatches(const std::string& user, const std::string& salt, const std::string& proof) {
    if (isPlainSalt(salt)) return sameText(salt, proof);
    const int n = derivedDigit(proof);
    if (n < 0) return false;
    return sameText(util::GenLslatSignkey(user, salt, n), proof);
}

}  // namespace pellwin::uauser
