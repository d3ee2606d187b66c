// The group list: AppData keeps it, and every change is read, made and
// written back while the table mutex is held, so no two changes interleave.

#include "app/appdata.h"
#include "db/userdbv2.h"
#include "ipchelper.h"

using Lock = std::lock_guard<std::mutex>;

namespace {

int indexOfGroup(const QList<GroupPara> &groups, const QString &name)
{
    for (int i = 0; i < groups.size(); ++i) {
        if (groups.at(i).name == name) {
            return i;
        }
    }
    return -1;
}

}  // namespace

void IPCHelper::addGroup(const QString &name, bool writeToDb)
{
    Lock lock(mutex);
    QList<GroupPara> groups = AppData::groups();
    if (indexOfGroup(groups, name) >= 0) {
        return;
    }
    GroupPara group;
    group.name = name;
    groups.append(group);
    AppData::setGroups(groups);
    if (writeToDb) {
        UserDBV2::Instance()->addGroup(group);
    }
}

void IPCHelper::removeGroup(const QString &name)
{
    Lock lock(mutex);
    QList<GroupPara> groups = AppData::groups();
    const int at = indexOfGroup(groups, name);
    if (at < 0) {
        return;
    }
    groups.removeAt(at);
    AppData::setGroups(groups);
    UserDBV2::Instance()->deleteGroup(name);
}

void IPCHelper::renameGroup(const QString &oldName, const QString &newName)
{
    Lock lock(mutex);
    QList<GroupPara> groups = AppData::groups();
    const int at = indexOfGroup(groups, oldName);
    if (at < 0) {
        return;
    }
    groups[at].name = newName;
    AppData::setGroups(groups);
    UserDBV2::Instance()->deleteGroup(oldName);
    UserDBV2::Instance()->addGroup(groups.at(at));
}

QList<GroupPara> IPCHelper::getGroups()
{
    Lock lock(mutex);
    return AppData::groups();
}

QStringList IPCHelper::getGroupNames()
{
    Lock lock(mutex);
    QStringList names;
    for (const GroupPara &group : AppData::groups()) {
        names << group.name;
    }
    return names;
}

bool IPCHelper::isGroupExist(const QString &name)
{
    QString wanted = name;
    translateDefaultGroupName(wanted);
    Lock lock(mutex);
    return indexOfGroup(AppData::groups(), wanted) >= 0;
}

void IPCHelper::translateDefaultGroupName(QString &name)
{
    if (name == QLatin1String("Default") || name == QStringLiteral("默认组")) {
        name = tr("Default");
    }
}
