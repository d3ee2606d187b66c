#include "skiplogingate.h"

#include <QRandomGenerator>

#include "clientcontract.h"

namespace {

// Compares without an early exit, so the time taken tells nothing about how
// much of a guess was right.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (int i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    }
    return difference == 0;
}

}  // namespace

QByteArray SkipLoginGate::issue()
{
    quint32 words[ClientContract::kSkipLoginTokenHexDigits / 8];
    QRandomGenerator::system()->fillRange(words);
    m_token = QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex();
    return m_token;
}

void SkipLoginGate::clear()
{
    m_token.clear();
}

bool SkipLoginGate::spend(const QByteArray &token)
{
    if (m_token.isEmpty() || !sameBytes(m_token, token)) {
        return false;
    }
    m_token.clear();
    return true;
}
