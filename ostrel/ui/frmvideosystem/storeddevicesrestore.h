#ifndef STOREDDEVICESRESTORE_H
#define STOREDDEVICESRESTORE_H

// What the main window brings back of the previous run once it is built
// (local login only; a platform login gets its devices from the account):
// the groups, the stored devices into the added table, their live cells,
// the record-schedule list and its start, and the patrol. Everything is
// announced on IPCEvent; the live cells and the patrol start a little later,
// so the live view has its devices by then.

#include <functional>

class StoredDevicesRestore
{
public:
    static constexpr int kPreviewDelayMs = 800;
    static constexpr int kPatrolDelayMs = 500;
    static constexpr int kPreviewByCell = 1;  // the live view's cell-selection method: the given cell

    // Runs `action` once, `delayMs` from now, on the calling thread's loop.
    using Later = std::function<void(int delayMs, std::function<void()> action)>;

    // The default runs the actions on single-shot timers.
    explicit StoredDevicesRestore(Later later = Later());

    void run();

private:
    void restoreDevices();
    void restorePatrol();

    Later later;
};

#endif  // STOREDDEVICESRESTORE_H
