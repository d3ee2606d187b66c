#ifndef OSTREL_STARTUPTASK_H
#define OSTREL_STARTUPTASK_H

// Whether a program starts at the user's logon: the entry
// $XDG_CONFIG_HOME/autostart/<name>_StartupTask.desktop (XDG_CONFIG_HOME
// defaults to ~/.config). It runs the program at the user's own level; its
// state is the file's presence, so asking never waits on another process.

#include <string>

namespace ostrel::autostart {

class StartupTask
{
public:
    // `name` is the program's name ("Ostrel").
    explicit StartupTask(std::string name);

    // The entry's path under the environment of the moment; empty when
    // neither XDG_CONFIG_HOME nor HOME names an absolute folder.
    std::string entryPath() const;

    bool exists() const;
    // Writes the entry that starts `program` (an absolute path) and makes
    // its folder; replaces an older entry whole. False, with the reason in
    // error(), when the folder or the file cannot be written.
    bool create(const std::string &program);
    // True when no entry is left (also when there was none).
    bool remove();

    const std::string &error() const { return lastError; }

private:
    std::string name;
    std::string lastError;
};

}  // namespace ostrel::autostart

#endif  // OSTREL_STARTUPTASK_H
