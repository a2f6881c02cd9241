#include "common/oplog.h"

#include "core/globals.h"
#include "core/clock.h"
#include "core/sqlutil.h"

#include <QSysInfo>

QString client_address()
{
    static const QString host = QSysInfo::machineHostName();
    return host;
}

bool log_operation(const QString &word, QString *error)
{
    return sql::exec(QStringLiteral("insert into operator (ip,date,user_name,operator) values (?,?,?,?)"),
                     {client_address(), clock_seam::now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                      g_user_name, word},
                     error);
}
