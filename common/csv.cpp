#include "common/csv.h"

#include "common/dialogs.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QFile>
#include <QProgressBar>
#include <QTableWidget>
#include <QTextCodec>
#include <QTextStream>

namespace csv {

QString quote_field(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"'))
        && !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString q = text;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString join_line(const QStringList &fields)
{
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString &f : fields)
        quoted << quote_field(f);
    return quoted.join(QLatin1Char(','));
}

QStringList split_line(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;      // inside a quoted field
    bool wasQuoted = false;   // the current field began with a quote
    for (int i = 0; i < line.size(); ++i) {
        const QChar ch = line.at(i);
        if (quoted) {
            if (ch == QLatin1Char('"')) {
                if (i + 1 < line.size() && line.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += ch;
            }
        } else if (ch == QLatin1Char(',')) {
            fields << field;
            field.clear();
            wasQuoted = false;
        } else if (ch == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
        } else {
            field += ch;
        }
    }
    fields << field;
    return fields;
}

static QString cellText(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

QStringList grid_lines(const QTableWidget *grid, ExportVariant variant)
{
    const int columns = variant == ExportVariant::Base ? grid->columnCount() - 1 : grid->columnCount();
    const int rows = variant == ExportVariant::AllButLastRow ? grid->rowCount() - 1 : grid->rowCount();
    QStringList lines;
    if (variant == ExportVariant::AllButLastRow && grid->rowCount() == 0)
        return lines;  // an empty grid gives an empty file
    QStringList header;
    for (int c = 0; c < columns; ++c) {
        const QTableWidgetItem *h = grid->horizontalHeaderItem(c);
        header << (h ? h->text() : QString::number(c + 1));
    }
    lines << join_line(header);
    for (int r = 0; r < rows; ++r) {
        QStringList fields;
        fields.reserve(columns);
        for (int c = 0; c < columns; ++c)
            fields << cellText(grid, r, c);
        lines << join_line(fields);
    }
    return lines;
}

QStringList model_lines(const QAbstractItemModel *model, bool allColumns, QProgressBar *bar)
{
    auto *m = const_cast<QAbstractItemModel *>(model);
    while (m->canFetchMore(QModelIndex()))
        m->fetchMore(QModelIndex());
    const int columns = allColumns ? model->columnCount() : model->columnCount() - 1;
    const int rows = model->rowCount();
    if (bar) {
        bar->setRange(0, rows);
        bar->setValue(0);
        bar->show();
    }
    QStringList lines;
    QStringList header;
    for (int c = 0; c < columns; ++c)
        header << model->headerData(c, Qt::Horizontal).toString();
    lines << join_line(header);
    for (int r = 0; r < rows; ++r) {
        QStringList fields;
        for (int c = 0; c < columns; ++c)
            fields << model->index(r, c).data(Qt::DisplayRole).toString();
        lines << join_line(fields);
        if (bar && (r % 200 == 0 || r + 1 == rows)) {
            bar->setValue(r + 1);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    }
    return lines;
}

bool write_lines(const QString &path, const QStringList &lines)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    out.setCodec(QTextCodec::codecForLocale());
    for (const QString &line : lines)
        out << line << '\n';
    out.flush();
    return out.status() == QTextStream::Ok && file.error() == QFileDevice::NoError;
}

static QString askFile(QWidget *parent)
{
    return dlg::save_file_name(parent, QStringLiteral("excel file"), QCoreApplication::applicationDirPath(),
                               QStringLiteral("files(*.csv)"));
}

static bool writeOrWarn(QWidget *parent, const QString &path, const QStringList &lines)
{
    if (write_lines(path, lines))
        return true;
    dlg::warning(parent, QStringLiteral("导出提示"), QStringLiteral("无法写入文件：%1").arg(path));
    return false;
}

bool export_csv(QWidget *parent, const QTableWidget *grid, ExportVariant variant)
{
    const QString path = askFile(parent);
    if (path.isEmpty())
        return false;
    return writeOrWarn(parent, path, grid_lines(grid, variant));
}

bool export_csv(QWidget *parent, const QAbstractItemModel *model, bool allColumns, QProgressBar *bar)
{
    const QString path = askFile(parent);
    if (path.isEmpty())
        return false;
    const QStringList lines = model_lines(model, allColumns, bar);
    const bool ok = writeOrWarn(parent, path, lines);
    if (bar)
        bar->hide();
    return ok;
}

} // namespace csv
