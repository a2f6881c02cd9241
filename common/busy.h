#pragma once
// Long work in the one GUI thread: the busy cursor while it runs (BusyCursor,
// from process/dialogs.h, where the SQL helpers show it too), and the progress
// of imports and exports of many rows.
#include "process/dialogs.h"

#include <QString>
#include <memory>

class QWidget;

// Imports and exports of more rows than this show a progress dialog.
constexpr int kProgressRows = 2000;
// How many rows an import or export does between two reports of progress.
constexpr int kProgressStep = 500;

// The progress of an import or export (`what`: "导入", "导出") of `total`
// rows: a progress dialog reporting the rows done when there are more than
// kProgressRows of them, no dialog otherwise. Never null.
std::unique_ptr<dlg::Progress> row_progress(QWidget *parent, const QString &what, int total);
