#include "csv/export.h"

#include "common/busy.h"
#include "common/wholefile.h"
#include "process/whole_file.h"
#include "process/dialogs.h"
#include "sql/sql.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTableWidget>
#include <QTextCodec>
#include <QTextStream>

namespace csv {

// The columns an export writes: every one but the last (the 选择 box) for Base.
static int exportedColumns(const QAbstractItemModel *model, ExportVariant variant)
{
    return variant == ExportVariant::Base ? model->columnCount() - 1 : model->columnCount();
}

QStringList header_fields(const QAbstractItemModel *model, ExportVariant variant)
{
    QStringList header;
    const int columns = exportedColumns(model, variant);
    for (int c = 0; c < columns; ++c)
        header << model->headerData(c, Qt::Horizontal).toString();
    return header;
}

QStringList header_fields(const QTableWidget *grid, ExportVariant variant)
{
    return header_fields(grid->model(), variant);
}

// Tells `progress` (when given) of `done` rows every kProgressStep rows and
// at the end; false when it says to stop.
static bool report(const RowsDone &progress, int done, int total)
{
    if (!progress || (done % kProgressStep != 0 && done != total) || done == 0)
        return true;
    return progress(done, total);
}

// The lines of the first `columns` columns of `model` (header first), every
// row but, with `dropLastRow`, the last (a total row): all rows are fetched first.
static QStringList modelLines(const QAbstractItemModel *model, int columns, bool dropLastRow, QProgressBar *bar,
                              const RowsDone &progress)
{
    if (columns < 0 || columns > model->columnCount())
        columns = model->columnCount();
    const int all = sql::fetch_all(model);
    QStringList lines;
    if (dropLastRow && all == 0)
        return lines;  // an empty grid gives an empty file
    const int rows = dropLastRow ? all - 1 : all;
    if (bar) {
        bar->setRange(0, rows);
        bar->setValue(0);
        bar->show();
    }
    lines.reserve(rows + 1);
    QStringList header;
    for (int c = 0; c < columns; ++c)
        header << model->headerData(c, Qt::Horizontal).toString();
    lines << join_line(header);
    // The window's bar moves about twenty times a second: each move paints it
    // at once.
    QElapsedTimer moved;
    moved.start();
    QStringList fields;
    fields.reserve(columns);
    const auto *texts = dynamic_cast<const ExportTexts *>(model);
    for (int r = 0; r < rows; ++r) {
        fields.clear();
        for (int c = 0; c < columns; ++c)
            fields << (texts ? texts->exportText(r, c) : model->index(r, c).data(Qt::DisplayRole).toString());
        lines << join_line(fields);
        if (bar && (r + 1 == rows || (r % 64 == 0 && moved.elapsed() >= 50))) {
            bar->setValue(r + 1);
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            moved.restart();
        }
        if (!report(progress, r + 1, rows))
            break;
    }
    return lines;
}

QStringList model_lines(const QAbstractItemModel *model, ExportVariant variant, QProgressBar *bar,
                        const RowsDone &progress)
{
    return modelLines(model, exportedColumns(model, variant), variant == ExportVariant::AllButLastRow, bar, progress);
}

QStringList model_lines(const QAbstractItemModel *model, bool allColumns, QProgressBar *bar, const RowsDone &progress)
{
    return model_lines(model, allColumns ? ExportVariant::AllColumns : ExportVariant::Base, bar, progress);
}

QStringList model_column_lines(const QAbstractItemModel *model, int columns, QProgressBar *bar,
                               const RowsDone &progress)
{
    return modelLines(model, columns, false, bar, progress);
}

QStringList grid_lines(const QTableWidget *grid, ExportVariant variant, const RowsDone &progress)
{
    return model_lines(grid->model(), variant, nullptr, progress);
}

bool write_lines(const QString &path, const QStringList &lines, QString *error)
{
    return write_whole_file(
        path,
        [&lines](QIODevice *file) {
            QTextStream out(file);
            out.setCodec(QTextCodec::codecForLocale());
            for (const QString &line : lines)
                out << line << '\n';
            out.flush();
            return out.status() == QTextStream::Ok;
        },
        error);
}

// The save dialog of an export: it starts in the working directory.
static QString askFile(QWidget *parent)
{
    return dlg::save_file_name(parent, QStringLiteral("excel file"), QString(), QStringLiteral("files(*.csv)"));
}

static bool writeOrWarn(QWidget *parent, const QString &path, const QStringList &lines)
{
    QString error;
    if (write_lines(path, lines, &error))
        return true;
    warn_not_written(parent, QStringLiteral("导出提示"), path, error);
    return false;
}

// One export: the file asked for, then the lines built with the busy cursor
// and, for many rows, a progress dialog that can cancel it (then nothing is
// written), then the file written.
static bool exportTo(QWidget *parent, int rows, QProgressBar *bar,
                     const std::function<QStringList(const RowsDone &)> &build)
{
    const QString path = askFile(parent);
    if (path.isEmpty())
        return false;
    QStringList lines;
    bool stopped = false;
    {
        BusyCursor busy;
        std::unique_ptr<dlg::Progress> shown = row_progress(parent, QStringLiteral("导出"), rows);
        lines = build([&](int done, int) {
            stopped = !shown->advance(done);
            return !stopped;
        });
    }
    if (bar)
        bar->hide();
    return !stopped && writeOrWarn(parent, path, lines);
}

bool export_csv(QWidget *parent, const QAbstractItemModel *model, ExportVariant variant, QProgressBar *bar)
{
    return exportTo(parent, sql::fetch_all(model), bar,
                    [&](const RowsDone &progress) { return model_lines(model, variant, bar, progress); });
}

bool export_csv(QWidget *parent, const QTableWidget *grid, ExportVariant variant)
{
    return export_csv(parent, grid->model(), variant);
}

bool export_csv(QWidget *parent, const QAbstractItemModel *model, bool allColumns, QProgressBar *bar)
{
    return export_csv(parent, model, allColumns ? ExportVariant::AllColumns : ExportVariant::Base, bar);
}

bool export_model_csv(QWidget *parent, const QAbstractItemModel *model, int columns, QProgressBar *bar)
{
    return exportTo(parent, sql::fetch_all(model), bar,
                    [&](const RowsDone &progress) { return model_column_lines(model, columns, bar, progress); });
}

} // namespace csv
