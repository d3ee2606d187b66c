#pragma once
// What the runs against fake cameras share: waiting on state with a
// deadline only a hang reaches, and the recordings a run left.
#include <QDirIterator>
#include <QStringList>

#include <chrono>
#include <thread>

namespace meltra_test {

template <class Done>
bool waitFor(Done done, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

// The MP4 files under `folder`, at any depth.
inline QStringList recordedFiles(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, {"*.mp4"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
}

}  // namespace meltra_test
