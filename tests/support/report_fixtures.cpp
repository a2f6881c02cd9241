/*
 * Reads a report window's grid cell by cell through its model and clicks header sections with real
 * mouse events. It exports by queueing a save name on the Answerer and then clicking the export
 * button.
 */
#include "report_fixtures.h"

#include "purchasing/report_window.h"

#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace fixtures {

QStringList column(const ReportWindow *w, int column)
{
    QStringList out;
    for (int r = 0; r < w->model()->rowCount(); ++r)
        out << w->model()->text(r, column);
    return out;
}

QString row(const ReportWindow *w, int row)
{
    QStringList cells;
    for (int c = 0; c < w->model()->columnCount(); ++c)
        cells << w->model()->text(row, c);
    return cells.join('|');
}

void click_header(ReportWindow *w, int column)
{
    QHeaderView *h = w->view()->horizontalHeader();
    // The section's middle is taken in viewport coordinates, so a scrolled header still gets the
    // click on the right column.
    const QPoint at(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

QStringList export_lines(ReportWindow *w, testenv::Answerer &answers, const QString &name)
{
    const QString path = QDir::current().absoluteFilePath(name);
    // The name must be queued before the click, because the save dialog takes its answer during
    // it. A missing file gives the single line "<no file>", so a comparison of lines fails
    // visibly.
    answers.saveNames << path;
    QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("pushButton_2")), Qt::LeftButton);
    if (!QFile::exists(path))
        return {QStringLiteral("<no file>")};
    return QString::fromLocal8Bit(read_file(path)).split('\n', Qt::SkipEmptyParts);
}

} // namespace fixtures
