#ifndef DBTYPE_H
#define DBTYPE_H

// Database engines known to DbHelper; the values are stored by callers.
enum DbType {
    DbType_Sqlite = 1,
    DbType_MySql = 2,
    DbType_PostgreSQL = 3,
    DbType_SqlServer = 4,
    DbType_Oracle = 5,
    DbType_KingBase = 6,
    DbType_Other = 255
};

#endif  // DBTYPE_H
