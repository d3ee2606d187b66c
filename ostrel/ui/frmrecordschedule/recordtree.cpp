/*
 * Lists, measures and deletes folder trees with POSIX calls. The walks and the folder removal
 * start at a real folder, note its device number and do not descend into anything on another
 * device. Walk gathers sizes and paths in one recursion; whatever is neither a regular file nor a
 * folder on that device sets holdsOther, and removeFolder refuses a tree that has it set.
 */
#include "recordtree.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <algorithm>
#include <cstring>
#include <functional>

#include "rcdscthr_log.h"

namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// lstat describes a symbolic link itself and not its target, so a link passes neither the file
// test nor the folder test below.
bool statOf(const QString &path, struct stat *st) { return ::lstat(native(path).constData(), st) == 0; }

// Calls `visit` for every entry of `folder` other than "." and ".."; false
// when the folder cannot be opened.
bool forEachEntry(const QString &folder, const std::function<void(const QString &name)> &visit)
{
    DIR *dir = ::opendir(native(folder).constData());
    if (dir == nullptr) {
        rcdscthr::warn(QStringLiteral("cannot read folder ") + folder);
        return false;
    }
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
            continue;
        }
        visit(QFile::decodeName(name));
    }
    ::closedir(dir);
    return true;
}

struct Walk {
    dev_t device = 0;
    QStringList *files = nullptr;
    RecordTree::Usage usage;

    void folder(const QString &path)
    {
        const bool read = forEachEntry(path, [this, &path](const QString &name) { entry(path + QLatin1Char('/') + name); });
        if (!read) {
            // A folder that cannot be read might hold anything, so it must not pass for empty.
            usage.holdsOther = true;
        }
    }

    void entry(const QString &path)
    {
        struct stat st;
        if (!statOf(path, &st)) {
            return;  // gone since the listing
        }
        // A volume mounted inside the tree has its own device number, so it is noted here but not
        // entered.
        if (st.st_dev != device) {
            usage.holdsOther = true;
        } else if (S_ISREG(st.st_mode)) {
            usage.bytes += quint64(st.st_size);
            if (files != nullptr) {
                files->append(path);
            }
        } else if (S_ISDIR(st.st_mode)) {
            folder(path);
        } else {
            usage.holdsOther = true;
        }
    }
};

bool realFolder(const QString &path, dev_t *device)
{
    struct stat st;
    if (path.isEmpty() || !statOf(path, &st) || !S_ISDIR(st.st_mode)) {
        return false;
    }
    *device = st.st_dev;
    return true;
}

bool removeBelow(const QString &folder, dev_t device)
{
    bool ok = true;
    forEachEntry(folder, [&](const QString &name) {
        const QString path = folder + QLatin1Char('/') + name;
        struct stat st;
        if (!statOf(path, &st)) {
            return;
        }
        if (st.st_dev == device && S_ISREG(st.st_mode)) {
            // unlink stands before ok in the expression, so the remaining files are still tried
            // after an earlier failure.
            ok = (::unlink(native(path).constData()) == 0) && ok;
        } else if (st.st_dev == device && S_ISDIR(st.st_mode)) {
            // rmdir works only on an empty folder, so it is tried just when everything below has
            // gone.
            ok = removeBelow(path, device) && ::rmdir(native(path).constData()) == 0 && ok;
        } else {
            ok = false;
        }
    });
    return ok;
}

}  // namespace

namespace RecordTree {

void listFiles(const QString &root, QStringList *files)
{
    Walk walk;
    if (!realFolder(root, &walk.device)) {
        return;
    }
    walk.files = files;
    walk.folder(root);
}

Usage usageOf(const QString &folder)
{
    Walk walk;
    if (!realFolder(folder, &walk.device)) {
        // With zero bytes alone, a missing path or a link would look like an empty folder to the
        // caller.
        walk.usage.holdsOther = true;
        return walk.usage;
    }
    walk.folder(folder);
    return walk.usage;
}

QStringList subFolders(const QString &folder)
{
    QStringList names;
    dev_t device = 0;
    if (!realFolder(folder, &device)) {
        return names;
    }
    forEachEntry(folder, [&](const QString &name) {
        struct stat st;
        if (statOf(folder + QLatin1Char('/') + name, &st) && S_ISDIR(st.st_mode) && st.st_dev == device) {
            names.append(name);
        }
    });
    // readdir promises no order.
    std::sort(names.begin(), names.end());
    return names;
}

bool removeFile(const QString &path)
{
    struct stat st;
    if (!statOf(path, &st) || !S_ISREG(st.st_mode)) {
        return false;
    }
    return ::unlink(native(path).constData()) == 0;
}

// Does not look at the sizes: recordings inside are deleted as well, so the caller must have
// checked for emptiness.
bool removeFolder(const QString &folder)
{
    dev_t device = 0;
    // The whole tree is examined before the first deletion, so a foreign entry deep inside leaves
    // everything in place. removeBelow tests each entry again, since the tree can change in
    // between.
    if (!realFolder(folder, &device) || usageOf(folder).holdsOther) {
        return false;
    }
    return removeBelow(folder, device) && ::rmdir(native(folder).constData()) == 0;
}

}  // namespace RecordTree
