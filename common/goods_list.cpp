#include "common/goods_list.h"

#include "common/idname.h"

namespace goods_list {

namespace {

// The texts of every goods item by code: code-name, and its unit after them
// when `unitColumn` is given.
QString textsStatement(const QString &unitColumn)
{
    return QStringLiteral("select %1 from food_info order by food_id")
        .arg(idname::sql(QStringLiteral("food_id"), QStringLiteral("food_name"), unitColumn));
}

KeptTexts &kept_with_units()
{
    static KeptTexts kept(QStringLiteral("food_info"));
    return kept;
}

} // namespace

QString statement()
{
    return textsStatement(QStringLiteral("unit"));
}

QString names_statement()
{
    return textsStatement(QString());
}

const QStringList &with_units()
{
    return kept_with_units().texts(statement());
}

std::unique_ptr<KeptTexts::Reading> begin_with_units()
{
    return kept_with_units().begin(statement());
}

const QStringList &with_units(std::unique_ptr<KeptTexts::Reading> reading)
{
    return kept_with_units().take(std::move(reading));
}

const QStringList &names()
{
    static KeptTexts kept(QStringLiteral("food_info"));
    return kept.texts(names_statement());
}

} // namespace goods_list
