#pragma once
// Between the backend's own files only (backend.cpp, backend_sqlite.cpp,
// backend_pg.cpp): the two engines, and the little both of them use.
#include <QString>

class Backend;

namespace engines {

// Each engine, made once.
const Backend &sqlite();
const Backend &postgres();

inline void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Why a write was refused: the database it opened was removed or replaced.
inline QString goneMessage(const QString &what)
{
    return QStringLiteral("数据库已被删除或替换：%1\n未写入任何数据，请退出程序后重新登录。").arg(what);
}

} // namespace engines
