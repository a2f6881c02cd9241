#pragma once
// What the clerk is told of a file written for them (an export, a PDF file
// printed in place of a printer) that could not be written; the writing
// itself, whole or not at all, is process/whole_file.h.
#include <QString>

class QWidget;

// The warning of a file that could not be written: its path, why, and that
// an earlier file of that name is unchanged.
void warn_not_written(QWidget *parent, const QString &title, const QString &path, const QString &error);
