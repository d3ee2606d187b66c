#ifndef DBINFO_H
#define DBINFO_H

#include <QString>

// How to reach one database connection.
struct DbInfo {
    int connMode = 0;   // 0 direct connection, 1 ODBC data source
    int timeout = 0;    // ms: reachability check and MySQL socket time-outs
    QString connName;   // Qt connection name
    QString dbName;     // database name, ODBC data source name or SQLite file path
    QString hostName;
    int port = 0;
    QString userName;
    QString userPwd;
};

#endif  // DBINFO_H
