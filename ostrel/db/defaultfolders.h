#ifndef DEFAULTFOLDERS_H
#define DEFAULTFOLDERS_H

// Where a new user's recordings and snapshots go until the user chooses
// other folders: below the user's own data folder ($XDG_DATA_HOME, by default
// ~/.local/share) in "Ostrel/record" and "Ostrel/snapshot". The program's
// folder may not be writable for its user, and a build tree is no place for
// them either. A folder already stored in the settings is kept as it is.

#include <QString>

namespace DefaultFolders {

QString record();
QString snapshot();

}  // namespace DefaultFolders

#endif  // DEFAULTFOLDERS_H
