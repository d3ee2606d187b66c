#ifndef THREADWARNINGS_H
#define THREADWARNINGS_H

// Collects, for its lifetime, Qt's complaints about database connections used
// or removed across threads ("does not belong to the calling thread", "still
// in use"), from any thread. Messages go on to the handler before it.

#include <QStringList>

class ThreadWarnings
{
public:
    ThreadWarnings();
    ~ThreadWarnings();
    ThreadWarnings(const ThreadWarnings &) = delete;
    ThreadWarnings &operator=(const ThreadWarnings &) = delete;

    QStringList seen() const;
};

#endif  // THREADWARNINGS_H
